// Punycode (RFC 3492), the encoding behind "xn--" labels of internationalized domain names.
//
// These work on a single label without the "xn--" prefix. Both directions fail (nullopt) on input they
// cannot represent: overflow of the 32-bit arithmetic, an invalid digit, or a decoded value that is not
// a Unicode scalar value. Both are O(n * m) for n code points of which m are distinct, so callers bound
// the label length.
//
//   punycode_encode(U"faß")   -> "fa-hia"
//   punycode_decode("fa-hia") -> U"faß"
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace larkmoor::url {

[[nodiscard]] std::optional<std::string> punycode_encode(std::u32string_view input);

// `input` must be ASCII; its basic code points are copied as written (no case folding).
[[nodiscard]] std::optional<std::u32string> punycode_decode(std::string_view input);

}  // namespace larkmoor::url
