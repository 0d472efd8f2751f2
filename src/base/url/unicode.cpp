/*
 * Converts between UTF-8 bytes and code points and provides ASCII helpers. Decoding is a state
 * machine that accepts arbitrary bytes and replaces what is malformed, whereas encoding expects
 * scalar values and only asserts that. The output of decode_utf8 therefore meets the precondition
 * of append_utf8 and encode_utf8.
 */
#include "base/url/unicode.hpp"

#include <algorithm>
#include <cassert>
#include <cstdint>

namespace larkmoor::url {

// https://encoding.spec.whatwg.org/#utf-8-decoder
std::u32string decode_utf8(std::string_view bytes) {
  std::u32string output;
  // The byte count is an upper bound, as no input yields more code points than it has bytes.
  output.reserve(bytes.size());
  char32_t code_point = 0;
  int bytes_needed = 0;
  int bytes_seen = 0;
  // Range allowed for the next continuation byte. Certain lead bytes narrow it for the first one
  // only.
  std::uint8_t lower_boundary = 0x80;
  std::uint8_t upper_boundary = 0xBF;
  for (std::size_t index = 0; index < bytes.size();) {
    const auto byte = static_cast<std::uint8_t>(bytes[index]);
    if (bytes_needed == 0) {
      ++index;
      if (byte <= 0x7F) {
        output.push_back(byte);
      } else if (byte >= 0xC2 && byte <= 0xDF) {
        bytes_needed = 1;
        code_point = byte & 0x1Fu;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        // After E0 a byte below A0 would be an overlong form; after ED a byte above 9F would give
        // a surrogate.
        if (byte == 0xE0)
          lower_boundary = 0xA0;
        if (byte == 0xED)
          upper_boundary = 0x9F;
        bytes_needed = 2;
        code_point = byte & 0xFu;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        // After F0 a byte below 90 would be an overlong form; after F4 a byte above 8F would
        // exceed U+10FFFF.
        if (byte == 0xF0)
          lower_boundary = 0x90;
        if (byte == 0xF4)
          upper_boundary = 0x8F;
        bytes_needed = 3;
        code_point = byte & 0x7u;
      } else {
        // Stray continuation bytes, C0, C1 and F5 to FF cannot start a sequence; one replacement
        // stands for each.
        output.push_back(kReplacementCharacter);
      }
      continue;
    }
    if (byte < lower_boundary || byte > upper_boundary) {
      // The byte is not consumed: it is processed again as the start of a new sequence.
      code_point = 0;
      // Clearing the state makes the next turn consume the byte, so the loop cannot stall. E2 82
      // 41 gives one U+FFFD, then 'A'.
      bytes_needed = 0;
      bytes_seen = 0;
      lower_boundary = 0x80;
      upper_boundary = 0xBF;
      output.push_back(kReplacementCharacter);
      continue;
    }
    ++index;
    lower_boundary = 0x80;
    upper_boundary = 0xBF;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    code_point = (code_point << 6) | (byte & 0x3Fu);
    if (++bytes_seen == bytes_needed) {
      output.push_back(code_point);
      code_point = 0;
      bytes_needed = 0;
      bytes_seen = 0;
    }
  }
  // A sequence cut off by the end of input gives a single replacement, however many bytes of it
  // were read.
  if (bytes_needed != 0)
    output.push_back(kReplacementCharacter);
  return output;
}

void append_utf8(std::string& output, char32_t code_point) {
  // A precondition on the caller: the assert disappears when NDEBUG is defined.
  assert(code_point <= 0x10FFFF && !(code_point >= 0xD800 && code_point <= 0xDFFF));
  if (code_point < 0x80) {
    output.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    // U+00DF becomes C3 9F: 0xDF >> 6 is 3, and the low six bits are 0x1F.
    output.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    output.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    output.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    output.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    output.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    output.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    output.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    output.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    output.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

std::string encode_utf8(std::u32string_view code_points) {
  std::string output;
  output.reserve(code_points.size());
  for (const char32_t code_point : code_points)
    append_utf8(output, code_point);
  return output;
}

std::size_t code_point_length(std::string_view utf8) {
  return static_cast<std::size_t>(std::ranges::count_if(
      utf8, [](char byte) { return (static_cast<std::uint8_t>(byte) & 0xC0) != 0x80; }));
}

bool is_ascii(std::string_view bytes) {
  return std::ranges::all_of(bytes, [](char byte) { return static_cast<std::uint8_t>(byte) < 0x80; });
}

bool is_ascii(std::u32string_view code_points) {
  return std::ranges::all_of(code_points, [](char32_t c) { return c < 0x80; });
}

std::string ascii_lowercase(std::string_view text) {
  std::string output(text);
  // Bytes of multi-byte UTF-8 sequences are outside A to Z and stay as they are.
  for (char& c : output)
    c = ascii_lowercase(c);
  return output;
}

bool ascii_case_insensitive_equal(std::string_view text, std::string_view lower) {
  // Only `text` is folded, so an upper-case letter in `lower` never matches.
  return text.size() == lower.size() &&
         std::ranges::equal(text, lower, [](char a, char b) { return ascii_lowercase(a) == b; });
}

}  // namespace larkmoor::url
