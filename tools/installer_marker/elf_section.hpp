// Finds a named section in a 64-bit little-endian ELF file, to read or overwrite its bytes in place.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/result.hpp"

namespace larkmoor::installer_marker {

struct FileRange {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// Where the section's contents lie in `file`; every header read is checked against the file's size.
[[nodiscard]] Result<FileRange> find_elf_section(std::span<const std::byte> file, std::string_view name);

}  // namespace larkmoor::installer_marker
