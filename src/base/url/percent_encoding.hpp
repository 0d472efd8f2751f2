// Percent-encoding and percent-decoding as the WHATWG URL Standard defines them
// (https://url.spec.whatwg.org/#percent-encoded-bytes).
//
// Only UTF-8 is supported as output encoding. Every set contains the C0 controls and all code points
// above U+007E, so non-ASCII input always comes out as percent-encoded UTF-8 bytes.
//
//   utf8_percent_encode("Say what\u203D", PercentEncodeSet::Userinfo)  -> "Say%20what%E2%80%BD"
//   percent_decode("%25%s%1G")                                          -> "%%s%1G"
#pragma once

#include <string>
#include <string_view>

namespace larkmoor::url {

enum class PercentEncodeSet {
  C0Control,                      // C0 controls and code points above U+007E
  Fragment,                       // C0Control and space " < > `
  Query,                          // C0Control and space " # < >
  SpecialQuery,                   // Query and '
  Path,                           // Query and ? ^ ` { }
  Userinfo,                       // Path and / : ; = @ [ \ ] ^ |
  Component,                      // Userinfo and $ % & + ,
  ApplicationXWwwFormUrlencoded,  // Component and ! ' ( ) ~
};

// Whether `code_point` is in `set`.
[[nodiscard]] bool in_percent_encode_set(char32_t code_point, PercentEncodeSet set);

// https://url.spec.whatwg.org/#code-point-percent-encode
// Appends the UTF-8 percent-encoding of one scalar value to `output`.
void utf8_percent_encode(char32_t code_point, PercentEncodeSet set, std::string& output);

// https://url.spec.whatwg.org/#string-utf-8-percent-encode
// `input` is read as UTF-8; invalid sequences count as U+FFFD.
[[nodiscard]] std::string utf8_percent_encode(std::string_view input, PercentEncodeSet set);

// https://url.spec.whatwg.org/#percent-decode
// Works on bytes: "%XX" with two ASCII hex digits becomes that byte, anything else is copied.
[[nodiscard]] std::string percent_decode(std::string_view input);

}  // namespace larkmoor::url
