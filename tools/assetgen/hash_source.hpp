// Content Security Policy hash sources (https://www.w3.org/TR/CSP3/#grammardef-hash-source).
#pragma once

#include <string>
#include <string_view>

namespace larkmoor::assetgen {

// "'sha256-" + the standard (padded) base64 of the SHA-256 digest of `bytes` + "'": 53 characters.
[[nodiscard]] std::string sha256_hash_source(std::string_view bytes);

}  // namespace larkmoor::assetgen
