// Turns a read bundle into the embedded store: one blob of Brotli bodies (identical files share one) and
// the C++ source of the table that places every key in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "brotli_compress.hpp"
#include "bundle.hpp"

namespace larkmoor::assetgen {

struct PackedAsset {
  std::string key;
  std::size_t offset = 0;  // of its body in the blob
  std::size_t length = 0;  // of its body
  std::size_t size = 0;    // of the file
};

struct PackedStore {
  std::vector<std::uint8_t> blob;
  std::vector<PackedAsset> assets;  // in the order of the files given
  std::size_t bodies = 0;           // distinct bodies in the blob
};

// Compresses each distinct file content once and appends it to the blob.
[[nodiscard]] Result<PackedStore> pack_bundle(std::span<const BundleFile> files,
                                              int quality = kBrotliQuality);

// The C++ source defining `larkmoor::EmbeddedAssetTable <function>()` (assets/embedded_asset_table.hpp)
// over the blob stored at `blob_path`, which the assembler links in as it is (.incbin). `function` must
// be a C++ identifier (see is_identifier); it also names the blob's symbol, so several stores can live
// in one program.
[[nodiscard]] std::string generated_source(const PackedStore& store, const BundleHashes& hashes,
                                           std::string_view blob_path, std::string_view function);

[[nodiscard]] bool is_identifier(std::string_view text);

// `text` as a C++ string literal: printable ASCII as it is, everything else (and "?") as octal escapes.
[[nodiscard]] std::string cpp_string_literal(std::string_view text);

}  // namespace larkmoor::assetgen
