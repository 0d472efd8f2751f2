// What tools/assetgen generates for a compiled-in store: one blob of Brotli bodies, linked in as raw
// bytes, and a table that places each asset key in it. The shell's own table is embedded_asset_table()
// (library larkmoor::embedded_assets); a test can compile another bundle directory into a table of its
// own with larkmoor_add_asset_table() (src/assets/CMakeLists.txt) and declare its function itself:
//
//   namespace larkmoor { EmbeddedAssetTable probe_asset_table(); }
//   auto store = larkmoor::asset_store_from_table(larkmoor::probe_asset_table());
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "assets/asset_store.hpp"

namespace larkmoor {

struct EmbeddedAssetRecord {
  std::string_view key;
  std::size_t offset = 0;  // of the Brotli body within the blob
  std::size_t length = 0;  // of the Brotli body
  std::size_t size = 0;    // once decompressed
};

struct EmbeddedAssetTable {
  std::span<const std::uint8_t> blob;
  std::span<const EmbeddedAssetRecord> assets;
  std::span<const HashSource> global_hashes;
  std::span<const PageHashes> pages;
};

// The table of the shell's bundle, dist/; defined in the generated source of larkmoor::embedded_assets.
[[nodiscard]] EmbeddedAssetTable embedded_asset_table();

// A store over a generated table. A record that does not fit in the blob can only come from a broken
// generator; its asset is left out rather than read out of bounds.
[[nodiscard]] std::shared_ptr<const AssetStore> asset_store_from_table(const EmbeddedAssetTable& table);

}  // namespace larkmoor
