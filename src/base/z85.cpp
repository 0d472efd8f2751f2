/*
 * Converts between bytes and Z85 text in independent groups of four bytes and five characters.
 * Both directions check the length first and add no padding; empty input gives an empty result.
 * The decoding table is built at compile time from the alphabet that the encoder indexes, so the
 * two cannot disagree.
 */
#include "base/z85.hpp"

#include <array>
#include <cstdint>

namespace larkmoor {
namespace {

constexpr std::array<int, 256> make_decoder() {
  std::array<int, 256> table{};
  // Zero is the value of a real digit, so -1 marks characters outside the alphabet.
  table.fill(-1);
  for (std::size_t i = 0; i < kZ85Alphabet.size(); ++i) {
    table[static_cast<unsigned char>(kZ85Alphabet[i])] = static_cast<int>(i);
  }
  return table;
}

constexpr std::array<int, 256> kDecoder = make_decoder();

}  // namespace

std::optional<std::string> z85_encode(std::span<const std::byte> data) {
  if (data.size() % 4 != 0) {
    return std::nullopt;
  }
  std::string text;
  text.reserve(data.size() / 4 * 5);
  for (std::size_t i = 0; i < data.size(); i += 4) {
    std::uint32_t value = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      value = value << 8 | std::to_integer<std::uint32_t>(data[i + j]);
    }
    std::array<char, 5> digits{};
    // Remainders come out least significant first, hence the filling from the back.
    for (std::size_t j = digits.size(); j-- > 0;) {
      digits[j] = kZ85Alphabet[value % 85];
      value /= 85;
    }
    text.append(digits.data(), digits.size());
  }
  return text;
}

std::optional<std::vector<std::byte>> z85_decode(std::string_view text) {
  if (text.size() % 5 != 0) {
    return std::nullopt;
  }
  std::vector<std::byte> data;
  data.reserve(text.size() / 5 * 4);
  for (std::size_t i = 0; i < text.size(); i += 5) {
    // Five digits reach 85^5 - 1 = 4437053124, more than 32 bits hold, so the sum needs 64 bits
    // for the range check below.
    std::uint64_t value = 0;
    for (std::size_t j = 0; j < 5; ++j) {
      const int digit = kDecoder[static_cast<unsigned char>(text[i + j])];
      if (digit < 0) {
        return std::nullopt;
      }
      value = value * 85 + static_cast<std::uint64_t>(digit);
    }
    if (value > UINT32_MAX) {
      return std::nullopt;
    }
    for (int shift = 24; shift >= 0; shift -= 8) {
      data.push_back(static_cast<std::byte>(value >> shift & 0xff));
    }
  }
  return data;
}

}  // namespace larkmoor
