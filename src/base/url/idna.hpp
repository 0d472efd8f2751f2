// Domain to ASCII, the IDNA step of the WHATWG URL Standard's host parser, on top of libidn2.
//
// https://url.spec.whatwg.org/#concept-domain-to-ascii with beStrict = false: UTS 46 ToASCII with
// non-transitional processing, CheckBidi and CheckJoiners on, CheckHyphens, UseSTD3ASCIIRules and
// VerifyDnsLength off; then the result must be non-empty and free of forbidden domain code points.
//
//   domain_to_ascii(U"Fa\u00DF.ExAmPlE") -> "xn--fa-hia.example"
//   domain_to_ascii(U"a\u00ADb")         -> "ab"
//   domain_to_ascii(U"\uFDD0zyx.com")    -> ParseError{"invalid domain"}
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/url/error.hpp"

namespace larkmoor::url {

// Labels with a non-ASCII code point longer than this many code points are refused, so that the Punycode
// work stays linear in the input size. Real labels are at most 63 octets once encoded.
inline constexpr std::size_t kMaxUnicodeLabelLength = 256;

// `domain` is a scalar value string (the host parser's percent-decoded, UTF-8 decoded host).
[[nodiscard]] std::expected<std::string, ParseError> domain_to_ascii(std::u32string_view domain);

// https://url.spec.whatwg.org/#forbidden-domain-code-point
[[nodiscard]] bool is_forbidden_domain_code_point(char32_t c);

// https://url.spec.whatwg.org/#forbidden-host-code-point
[[nodiscard]] bool is_forbidden_host_code_point(char32_t c);

}  // namespace larkmoor::url
