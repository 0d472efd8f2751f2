// Unpacking an update archive (gzip-compressed tar) into a fresh directory, refusing anything that could
// reach outside it: absolute paths, ".." components, links that lead out, device, FIFO and socket nodes. The
// first path component of every entry (the archive's top-level folder) is dropped. Set-user-ID, set-group-ID
// and sticky bits are dropped; nothing is written through a symbolic link; size and entry count are capped.
// Permission bits and modification times come from the archive, for folders as for files (a folder's are set
// once everything is unpacked, so one the archive makes read-only still takes its entries).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace larkmoor::updater {

struct UnpackLimits {
  std::uint64_t max_bytes = std::uint64_t{4} << 30;  // of all files together, unpacked
  std::uint64_t max_entries = 100'000;
};

// `directory` must exist and be empty. On failure its contents are left for the caller to remove; the error
// says which entry and why ("refused archive entry ../x: it leads outside the update").
[[nodiscard]] std::expected<void, std::string> unpack_update(std::string_view archive,
                                                             const std::filesystem::path& directory,
                                                             const UnpackLimits& limits = {});

}  // namespace larkmoor::updater
