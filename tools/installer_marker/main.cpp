// Reads or sets the packaging marker of a larkmoor executable (see src/updater/installer_kind.hpp).
//
//   installer_marker read FILE         prints the installer kind the marker names ("app", "deb", ...)
//   installer_marker write FILE KIND   overwrites the marker in place with the one that names KIND
//
// Packaging runs `write` on the copy it ships; tests run `read` on what was shipped. Exit status 2 on a
// usage error, 1 when the file cannot be read or written or has no marker.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "elf_section.hpp"
#include "updater/installer_kind.hpp"

namespace {

using larkmoor::installer_marker::FileRange;
namespace updater = larkmoor::updater;

int usage() {
  std::cerr << "usage: installer_marker read FILE\n"
               "       installer_marker write FILE deb|rpm|appimage|msi|nsis\n";
  return 2;
}

int failure(const std::string& file, const std::string& message) {
  std::cerr << "installer_marker: " << file << ": " << message << '\n';
  return 1;
}

std::vector<std::byte> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::byte> file(bytes.size());
  std::ranges::transform(bytes, file.begin(), [](char c) { return static_cast<std::byte>(c); });
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2 ||
      !((args[0] == "read" && args.size() == 2) || (args[0] == "write" && args.size() == 3))) {
    return usage();
  }
  const std::string& path = args[1];
  const std::vector<std::byte> file = read_file(path);
  if (file.empty()) {
    return failure(path, "cannot be read, or is empty");
  }
  const auto range = larkmoor::installer_marker::find_elf_section(file, updater::kPackagingMarkerSection);
  if (!range) {
    return failure(path, range.error().message);
  }
  if (range->size < updater::kPackagingMarkerSize) {
    return failure(path, "the marker section is shorter than a marker");
  }

  if (args[0] == "read") {
    const auto* start = reinterpret_cast<const char*>(file.data() + range->offset);
    const std::string_view marker(start, updater::kPackagingMarkerSize);
    std::cout << updater::installer_kind_name(
                     updater::installer_kind_from_marker(marker.substr(0, marker.find('\0'))))
              << '\n';
    return 0;
  }

  const auto kind = updater::installer_kind_named(args[2]);
  const auto marker = kind ? updater::packaging_marker_for(*kind) : std::nullopt;
  if (!marker) {
    return usage();  // "app" has no marker of its own: it is what an unchanged build already says
  }
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(range->offset));
  out.write(marker->data(), static_cast<std::streamsize>(marker->size()));
  out.flush();
  if (!out) {
    return failure(path, "cannot be written");
  }
  return 0;
}
