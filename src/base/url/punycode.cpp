/*
 * Converts one label between code points and Punycode. Encoder and decoder step through the same
 * state: n is the code point reached, bias shapes the digits, and a delta (i in the decoder)
 * counts the positions skipped before the next insertion. Both get their digit limits from
 * threshold and update bias through adapt after each insertion. These two must stay common to both
 * directions, because nothing else in the text marks where a number ends.
 */
#include "base/url/punycode.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace larkmoor::url {
namespace {

// https://www.rfc-editor.org/rfc/rfc3492#section-5
constexpr std::uint32_t kBase = 36;
constexpr std::uint32_t kTMin = 1;
constexpr std::uint32_t kTMax = 26;
constexpr std::uint32_t kSkew = 38;
constexpr std::uint32_t kDamp = 700;
constexpr std::uint32_t kInitialBias = 72;
constexpr std::uint32_t kInitialN = 0x80;
constexpr std::uint32_t kMaxInt = std::numeric_limits<std::uint32_t>::max();

// https://www.rfc-editor.org/rfc/rfc3492#section-6.1
std::uint32_t adapt(std::uint32_t delta, std::uint32_t num_points, bool first_time) {
  // Only the first call can have num_points equal to 1, so the halving or the division by kDamp
  // leaves room for the addition below.
  delta = first_time ? delta / kDamp : delta / 2;
  delta += delta / num_points;
  std::uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

// Clamps k - bias to 1..26. A digit below the threshold is the last of its number.
std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
  if (k <= bias)
    return kTMin;
  if (k >= bias + kTMax)
    return kTMax;
  return k - bias;
}

char encode_digit(std::uint32_t digit) {
  return static_cast<char>(digit < 26 ? 'a' + digit : '0' + (digit - 26));
}

// Returns kBase for a character that is not a digit.
std::uint32_t decode_digit(char c) {
  if (c >= '0' && c <= '9')
    return static_cast<std::uint32_t>(c - '0') + 26;
  if (c >= 'a' && c <= 'z')
    return static_cast<std::uint32_t>(c - 'a');
  if (c >= 'A' && c <= 'Z')
    return static_cast<std::uint32_t>(c - 'A');
  return kBase;
}

bool is_scalar_value(std::uint32_t value) {
  return value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
}

}  // namespace

// https://www.rfc-editor.org/rfc/rfc3492#section-6.3
std::optional<std::string> punycode_encode(std::u32string_view input) {
  // Keeps handled + 1 within 32 bits in the arithmetic below.
  if (input.size() >= kMaxInt)
    return std::nullopt;
  std::string output;
  for (const char32_t c : input) {
    if (c < kInitialN)
      output.push_back(static_cast<char>(c));
  }
  const auto basic_count = static_cast<std::uint32_t>(output.size());
  std::uint32_t handled = basic_count;
  // The delimiter appears only after basic code points, even if nothing follows: U"abc" gives
  // "abc-".
  if (basic_count > 0)
    output.push_back('-');
  std::uint32_t n = kInitialN;
  std::uint32_t delta = 0;
  std::uint32_t bias = kInitialBias;
  while (handled < input.size()) {
    // Finds the smallest code point not yet handled; insertions go in ascending order of value.
    std::uint32_t m = kMaxInt;
    for (const char32_t c : input) {
      if (c >= n && c < m)
        m = c;
    }
    // Raising n to m skips m - n rounds of handled + 1 positions each. For U"faß" that is (223 -
    // 128) * 3 = 285, and passing 'f' and 'a' makes it 287. The check divides so that it cannot
    // overflow itself.
    if (m - n > (kMaxInt - delta) / (handled + 1))
      return std::nullopt;
    delta += (m - n) * (handled + 1);
    n = m;
    for (const char32_t c : input) {
      if (c < n) {
        if (delta == kMaxInt)
          return std::nullopt;
        ++delta;
      }
      if (c == n) {
        std::uint32_t q = delta;
        for (std::uint32_t k = kBase;; k += kBase) {
          const std::uint32_t t = threshold(k, bias);
          if (q < t)
            break;
          // With delta 287 and bias 72 the thresholds are 1, 1, 26 and the digits 7, 8, 0, written
          // "hia".
          output.push_back(encode_digit(t + (q - t) % (kBase - t)));
          q = (q - t) / (kBase - t);
        }
        output.push_back(encode_digit(q));
        bias = adapt(delta, handled + 1, handled == basic_count);
        delta = 0;
        ++handled;
      }
    }
    if (delta == kMaxInt || n == kMaxInt)
      return std::nullopt;
    ++delta;
    ++n;
  }
  return output;
}

// https://www.rfc-editor.org/rfc/rfc3492#section-6.2
std::optional<std::u32string> punycode_decode(std::string_view input) {
  std::u32string output;
  // The last hyphen is the delimiter, since the basic part may contain hyphens but the digits
  // cannot.
  const std::size_t delimiter = input.rfind('-');
  std::size_t in = 0;
  if (delimiter != std::string_view::npos) {
    for (const char c : input.substr(0, delimiter)) {
      if (static_cast<unsigned char>(c) >= kInitialN)
        return std::nullopt;
      output.push_back(static_cast<unsigned char>(c));
    }
    in = delimiter + 1;
  }
  if (output.size() >= kMaxInt || input.size() >= kMaxInt)
    return std::nullopt;
  std::uint32_t n = kInitialN;
  std::uint32_t i = 0;
  std::uint32_t bias = kInitialBias;
  while (in < input.size()) {
    const std::uint32_t old_i = i;
    std::uint32_t w = 1;
    for (std::uint32_t k = kBase;; k += kBase) {
      // Input that stops in the middle of a number is an error.
      if (in >= input.size())
        return std::nullopt;
      const std::uint32_t digit = decode_digit(input[in++]);
      if (digit >= kBase)
        return std::nullopt;
      if (digit > (kMaxInt - i) / w)
        return std::nullopt;
      i += digit * w;
      const std::uint32_t t = threshold(k, bias);
      if (digit < t)
        break;
      if (w > kMaxInt / (kBase - t))
        return std::nullopt;
      w *= kBase - t;
    }
    const auto length = static_cast<std::uint32_t>(output.size()) + 1;
    // i is at least 1 after an insertion, so old_i is 0 only for the first number, matching the
    // encoder's handled == basic_count.
    bias = adapt(i - old_i, length, old_i == 0);
    // i holds both results: the quotient advances n and the remainder is the position. For
    // "fa-hia", 287 / 3 = 95 gives n = 223 (ß) and 287 % 3 = 2 places it at the end.
    if (i / length > kMaxInt - n)
      return std::nullopt;
    n += i / length;
    i %= length;
    if (n < kInitialN || !is_scalar_value(n))
      return std::nullopt;
    output.insert(output.begin() + static_cast<std::ptrdiff_t>(i), static_cast<char32_t>(n));
    // Steps past the inserted code point, where the next delta starts counting.
    ++i;
  }
  return output;
}

}  // namespace larkmoor::url
