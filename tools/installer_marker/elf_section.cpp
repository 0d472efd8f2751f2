/*
 * Walks from the ELF header to the section header table, then to the section name table, and
 * compares each section's name until one matches. Every range is tested with fits before read_at
 * or a view touches it, since neither checks bounds itself. Malformed input comes back as an
 * error.
 */
#include "elf_section.hpp"

#include <elf.h>

#include <cstring>
#include <string>

namespace larkmoor::installer_marker {
namespace {

// Subtracting avoids a sum that could wrap: in a 100-byte file, offset 90 with size 2^64 - 50
// would add up to 40, but here the size exceeds the 10 bytes left.
bool fits(std::span<const std::byte> file, std::uint64_t offset, std::uint64_t size) {
  return offset <= file.size() && size <= file.size() - offset;
}

// Copies instead of casting the pointer, as the offset may not be aligned for T.
template <typename T>
T read_at(std::span<const std::byte> file, std::uint64_t offset) {
  T value;
  std::memcpy(&value, file.data() + offset, sizeof value);
  return value;
}

}  // namespace

Result<FileRange> find_elf_section(std::span<const std::byte> file, std::string_view name) {
  if (!fits(file, 0, sizeof(Elf64_Ehdr))) {
    return fail(ErrorCode::kInvalidArgument, "too short for an ELF header");
  }
  const auto header = read_at<Elf64_Ehdr>(file, 0);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != ELFDATA2LSB) {
    return fail(ErrorCode::kInvalidArgument, "not a 64-bit little-endian ELF file");
  }
  // The lookup below steps by sizeof(Elf64_Shdr), so entries must have that size. A table with no
  // entries fails here too, because no name index is below 0.
  if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum ||
      !fits(file, header.e_shoff, std::uint64_t{header.e_shnum} * sizeof(Elf64_Shdr))) {
    return fail(ErrorCode::kInvalidArgument, "the section header table is damaged");
  }
  const auto section = [&](std::uint64_t index) {
    return read_at<Elf64_Shdr>(file, header.e_shoff + index * sizeof(Elf64_Shdr));
  };
  const Elf64_Shdr names = section(header.e_shstrndx);
  if (!fits(file, names.sh_offset, names.sh_size)) {
    return fail(ErrorCode::kInvalidArgument, "the section name table is damaged");
  }
  const std::string_view name_table(reinterpret_cast<const char*>(file.data() + names.sh_offset),
                                    names.sh_size);
  for (std::uint64_t index = 0; index < header.e_shnum; ++index) {
    const Elf64_Shdr candidate = section(index);
    // substr throws when its start lies past the end, so a section with such a name offset is
    // passed over.
    if (candidate.sh_name >= name_table.size()) {
      continue;
    }
    const std::string_view rest = name_table.substr(candidate.sh_name);
    // Names end at a NUL, and the whole name must match: ".data" does not find ".data.rel".
    if (rest.substr(0, rest.find('\0')) != name) {
      continue;
    }
    // A SHT_NOBITS section such as .bss has a size but occupies no space in the file.
    if (candidate.sh_type == SHT_NOBITS || !fits(file, candidate.sh_offset, candidate.sh_size)) {
      return fail(ErrorCode::kDataLoss, "the section " + std::string(name) + " has no bytes in the file");
    }
    return FileRange{candidate.sh_offset, candidate.sh_size};
  }
  return fail(ErrorCode::kNotFound, "no section " + std::string(name));
}

}  // namespace larkmoor::installer_marker
