/*
 * Percent-encodes text for a chosen part of a URL and turns escapes back into bytes. The string
 * encoder decodes its input to code points, tests each against the selected set, and either copies
 * it or escapes its UTF-8 bytes. The sets build on one another through the helper predicates, so
 * adding a character to an inner one also changes those that call it. Decoding needs no set and
 * works on raw bytes.
 */
#include "base/url/percent_encoding.hpp"

#include <array>
#include <cstdint>

#include "base/url/unicode.hpp"

namespace larkmoor::url {
namespace {

bool in_query_set(char32_t c) {
  return c == U' ' || c == U'"' || c == U'#' || c == U'<' || c == U'>';
}

bool in_path_set(char32_t c) {
  return in_query_set(c) || c == U'?' || c == U'^' || c == U'`' || c == U'{' || c == U'}';
}

bool in_userinfo_set(char32_t c) {
  return in_path_set(c) || c == U'/' || c == U':' || c == U';' || c == U'=' || c == U'@' ||
         (c >= U'[' && c <= U'^') || c == U'|';
}

bool in_component_set(char32_t c) {
  // The range from $ to & takes in '%', so of all the sets only this one and the form set escape a
  // literal percent sign; under the others, "%41" passes through unchanged.
  return in_userinfo_set(c) || (c >= U'$' && c <= U'&') || c == U'+' || c == U',';
}

void percent_encode_byte(std::uint8_t byte, std::string& output) {
  static constexpr std::array<char, 16> kUpperHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                     '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
  output.push_back('%');
  output.push_back(kUpperHex[byte >> 4]);
  output.push_back(kUpperHex[byte & 0xF]);
}

// The caller must have checked that c is a hex digit, since anything outside 0-9 and a-f is
// computed as if it were A-F.
std::uint8_t hex_value(char c) {
  if (c >= '0' && c <= '9')
    return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f')
    return static_cast<std::uint8_t>(c - 'a' + 10);
  return static_cast<std::uint8_t>(c - 'A' + 10);
}

}  // namespace

bool in_percent_encode_set(char32_t c, PercentEncodeSet set) {
  // https://url.spec.whatwg.org/#c0-control-percent-encode-set, included by every other set.
  if (c < 0x20 || c > 0x7E)
    return true;
  switch (set) {
    case PercentEncodeSet::C0Control:
      return false;
    case PercentEncodeSet::Fragment:
      return c == U' ' || c == U'"' || c == U'<' || c == U'>' || c == U'`';
    case PercentEncodeSet::Query:
      return in_query_set(c);
    case PercentEncodeSet::SpecialQuery:
      return in_query_set(c) || c == U'\'';
    case PercentEncodeSet::Path:
      return in_path_set(c);
    case PercentEncodeSet::Userinfo:
      return in_userinfo_set(c);
    case PercentEncodeSet::Component:
      return in_component_set(c);
    case PercentEncodeSet::ApplicationXWwwFormUrlencoded:
      // Space is escaped as %20 here, not written as '+'.
      return in_component_set(c) || c == U'!' || (c >= U'\'' && c <= U')') || c == U'~';
  }
  return true;
}

void utf8_percent_encode(char32_t code_point, PercentEncodeSet set, std::string& output) {
  if (!in_percent_encode_set(code_point, set)) {
    // The cast loses nothing, because only 0x20 to 0x7E can be outside a set.
    output.push_back(static_cast<char>(code_point));
    return;
  }
  std::string bytes;
  append_utf8(bytes, code_point);
  // Each UTF-8 byte gets its own escape: U+00E9 is C3 A9 and yields "%C3%A9".
  for (const char byte : bytes)
    percent_encode_byte(static_cast<std::uint8_t>(byte), output);
}

std::string utf8_percent_encode(std::string_view input, PercentEncodeSet set) {
  std::string output;
  output.reserve(input.size());
  for (const char32_t code_point : decode_utf8(input))
    utf8_percent_encode(code_point, set, output);
  return output;
}

std::string percent_decode(std::string_view input) {
  std::string output;
  output.reserve(input.size());
  for (std::size_t index = 0; index < input.size(); ++index) {
    const char byte = input[index];
    // A truncated or malformed escape such as "%4" or "%zz" is kept literally.
    if (byte == '%' && index + 2 < input.size() &&
        is_ascii_hex_digit(static_cast<unsigned char>(input[index + 1])) &&
        is_ascii_hex_digit(static_cast<unsigned char>(input[index + 2]))) {
      output.push_back(static_cast<char>((hex_value(input[index + 1]) << 4) | hex_value(input[index + 2])));
      // Together with the loop increment this skips the whole escape, so output is never decoded
      // twice: "%2541" gives "%41".
      index += 2;
    } else {
      output.push_back(byte);
    }
  }
  return output;
}

}  // namespace larkmoor::url
