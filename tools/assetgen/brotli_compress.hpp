// Brotli compression of a whole file into one stream, for the asset store.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace larkmoor::assetgen {

// The densest setting: the store is compressed once per build and decompressed on every request, and
// Brotli decodes as fast at quality 11 as at any other.
inline constexpr int kBrotliQuality = 11;

[[nodiscard]] Result<std::vector<std::uint8_t>> brotli_compress(std::string_view bytes,
                                                                int quality = kBrotliQuality);

}  // namespace larkmoor::assetgen
