// The bundle directory as the asset store sees it: its files under their asset keys, and the hash
// sources its scripts need.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace larkmoor::assetgen {

struct BundleFile {
  std::string key;  // "/" + the path below the bundle directory, "/" between directories
  std::string bytes;
};

// Every regular file below `dist`, sorted by key. Fails when the directory or a file cannot be read.
[[nodiscard]] Result<std::vector<BundleFile>> read_bundle(const std::filesystem::path& dist);

struct PageHashList {
  std::string key;
  std::vector<std::string> hashes;
};

struct BundleHashes {
  std::vector<std::string> global;  // of each ".js" file's bytes, in key order
  std::vector<PageHashList>
      pages;  // one per ".html" file, in key order: its inline scripts, in document order
};

// The SHA-256 hash sources the pages' policy needs. An inline script is hashed as the browser hashes it,
// after its line breaks have become line feeds.
[[nodiscard]] BundleHashes hash_bundle(std::span<const BundleFile> files);

}  // namespace larkmoor::assetgen
