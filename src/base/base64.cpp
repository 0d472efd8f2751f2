/*
 * Decodes base64 in two stages: decode_base64 first measures the run of alphabet symbols and
 * settles length and padding, then turns the symbols into bytes. Both stages look symbols up in
 * one table built at compile time. An input that fails a check yields an error and no partial
 * bytes.
 */
#include "base/base64.hpp"

#include <array>
#include <cstdint>

namespace larkmoor {
namespace {

constexpr std::uint8_t kNotInAlphabet = 0xFF;

// Entries the loop leaves untouched keep 0xFF, which no symbol can have since values stop at 63.
constexpr std::array<std::uint8_t, 256> make_values() {
  std::array<std::uint8_t, 256> values{};
  values.fill(kNotInAlphabet);
  constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return values;
}
constexpr std::array<std::uint8_t, 256> kValues = make_values();

std::unexpected<std::string> invalid_symbol(std::size_t offset, char symbol, std::string_view which = "") {
  return std::unexpected("Invalid " + std::string(which) + "symbol " +
                         std::to_string(static_cast<unsigned char>(symbol)) + ", offset " +
                         std::to_string(offset) + ".");
}

std::uint8_t value_of(char symbol) {
  // Without the cast, a byte above 127 would be a negative index where char is signed.
  return kValues[static_cast<unsigned char>(symbol)];
}

}  // namespace

std::expected<std::string, std::string> decode_base64(std::string_view text) {
  // The symbols end at the first byte outside the alphabet: padding, or an error.
  std::size_t symbols = 0;
  while (symbols < text.size() && value_of(text[symbols]) != kNotInAlphabet) {
    ++symbols;
  }
  if (symbols < text.size()) {
    const std::size_t stray = text.find_first_not_of('=', symbols);
    // Padding can't begin on a group boundary, so "QUJD=" is refused at offset 4.
    if (text[symbols] != '=' || symbols % 4 == 0) {
      return invalid_symbol(symbols, text[symbols]);
    }
    if (stray != std::string_view::npos) {
      return invalid_symbol(symbols, '=');
    }
  }
  // One symbol holds six bits, too few for a byte.
  if (symbols % 4 == 1) {
    return std::unexpected("Invalid input length: " + std::to_string(symbols));
  }
  if (text.size() % 4 != 0 || text.size() - symbols != (4 - symbols % 4) % 4) {
    return std::unexpected(std::string("Invalid padding"));
  }
  std::string bytes;
  bytes.reserve(symbols / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int pending = 0;
  for (std::size_t i = 0; i < symbols; ++i) {
    // "QQ==" gives 16 and 16: bits is 1040, pending 12, and 1040 >> 4 yields 65, "A". Older bits
    // shift out at the top unread.
    bits = (bits << 6) | value_of(text[i]);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      bytes.push_back(static_cast<char>((bits >> pending) & 0xFF));
    }
  }
  // Two or four bits left over belong to no byte and must be zero, or two texts would mean the same bytes.
  if (pending > 0 && (bits & ((1U << pending) - 1)) != 0) {
    return invalid_symbol(symbols - 1, text[symbols - 1], "last ");
  }
  return bytes;
}

}  // namespace larkmoor
