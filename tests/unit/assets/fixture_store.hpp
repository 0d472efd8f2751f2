// Small asset stores for tests, made from in-memory files by the generator's own steps (hashing,
// compression, shared bodies), so they have the shape of the embedded store.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "assets/asset_store.hpp"
#include "assets/nonce.hpp"
#include "bundle.hpp"
#include "store_writer.hpp"

namespace larkmoor::testing {

class FixtureStore {
 public:
  // Throws std::runtime_error when the files cannot be packed.
  explicit FixtureStore(std::vector<assetgen::BundleFile> files);
  FixtureStore(const FixtureStore&) = delete;
  FixtureStore& operator=(const FixtureStore&) = delete;

  [[nodiscard]] const AssetStore& store() const { return *store_; }
  [[nodiscard]] const assetgen::BundleHashes& hashes() const { return hashes_; }

 private:
  assetgen::PackedStore packed_;
  assetgen::BundleHashes hashes_;
  std::vector<StoredAsset> assets_;
  std::vector<HashSource> global_;
  std::vector<std::vector<HashSource>> page_lists_;
  std::vector<PageHashes> pages_;
  std::optional<AssetStore> store_;
};

// An entropy source that hands out the numbers 1, 2, 3, ... as little-endian 8-byte groups, so the
// nonces it makes are "1", "2", "3", ...
class CountingEntropy {
 public:
  Result<> operator()(std::span<std::byte> out);

 private:
  std::uint64_t next_ = 1;
};

}  // namespace larkmoor::testing
