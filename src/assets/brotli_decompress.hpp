// Brotli (RFC 7932) decompression of one complete stream whose decompressed length is known.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/result.hpp"

namespace larkmoor {

// Decompresses `stream`, which must be exactly one complete Brotli stream that decompresses to exactly
// `size` bytes. Anything else (corrupt or truncated input, trailing bytes, another length) fails with
// kDataLoss: a stored body either comes back whole or not at all.
[[nodiscard]] Result<std::string> brotli_decompress(std::span<const std::uint8_t> stream, std::size_t size);

}  // namespace larkmoor
