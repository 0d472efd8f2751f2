// UTF-8 decoding and encoding as the WHATWG Encoding Standard defines them, for the URL parser.
//
// Input to the parser is arbitrary bytes: decode_utf8 turns every invalid sequence into U+FFFD exactly
// like the Encoding Standard's UTF-8 decoder (https://encoding.spec.whatwg.org/#utf-8-decoder), so the
// result is always a scalar value string (no surrogates, nothing above U+10FFFF).
#pragma once

#include <string>
#include <string_view>

namespace larkmoor::url {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// UTF-8 decode with replacement. A leading byte order mark is kept as U+FEFF ("without BOM").
[[nodiscard]] std::u32string decode_utf8(std::string_view bytes);

// Appends the UTF-8 encoding of a scalar value.
void append_utf8(std::string& output, char32_t code_point);

[[nodiscard]] std::string encode_utf8(std::u32string_view code_points);

// Number of code points in valid UTF-8 (counts the bytes that do not continue a sequence).
[[nodiscard]] std::size_t code_point_length(std::string_view utf8);

[[nodiscard]] constexpr bool is_ascii_alpha(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}
[[nodiscard]] constexpr bool is_ascii_digit(char32_t c) {
  return c >= U'0' && c <= U'9';
}
[[nodiscard]] constexpr bool is_ascii_alphanumeric(char32_t c) {
  return is_ascii_alpha(c) || is_ascii_digit(c);
}
[[nodiscard]] constexpr bool is_ascii_hex_digit(char32_t c) {
  return is_ascii_digit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}
[[nodiscard]] constexpr char32_t ascii_lowercase(char32_t c) {
  return (c >= U'A' && c <= U'Z') ? c + 0x20 : c;
}
[[nodiscard]] constexpr char ascii_lowercase(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

[[nodiscard]] bool is_ascii(std::string_view bytes);
[[nodiscard]] bool is_ascii(std::u32string_view code_points);
[[nodiscard]] std::string ascii_lowercase(std::string_view text);
// ASCII case-insensitive comparison; `lower` must already be lower-case.
[[nodiscard]] bool ascii_case_insensitive_equal(std::string_view text, std::string_view lower);

}  // namespace larkmoor::url
