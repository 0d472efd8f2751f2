#include "base/url/host.hpp"

#include <algorithm>
#include <cassert>
#include <optional>
#include <utility>
#include <vector>

#include "base/url/idna.hpp"
#include "base/url/percent_encoding.hpp"
#include "base/url/unicode.hpp"

namespace larkmoor::url {
namespace {

constexpr char32_t kEof = 0xFFFFFFFF;

const ParseError kInvalidIpv4{"invalid IPv4 address"};
const ParseError kInvalidIpv6{"invalid IPv6 address"};
const ParseError kInvalidHost{"invalid host"};

// Numbers at or above this fail every check of the IPv4 parser alike, so larger ones are capped to it.
constexpr std::uint64_t kIpv4NumberCap = std::uint64_t{1} << 32;

struct Ipv4Number {
  std::uint64_t value = 0;
  bool validation_error = false;
};

std::optional<unsigned> digit_value(char c, unsigned radix) {
  unsigned value = 0;
  if (c >= '0' && c <= '9') {
    value = static_cast<unsigned>(c - '0');
  } else if (c >= 'a' && c <= 'f') {
    value = static_cast<unsigned>(c - 'a') + 10;
  } else if (c >= 'A' && c <= 'F') {
    value = static_cast<unsigned>(c - 'A') + 10;
  } else {
    return std::nullopt;
  }
  if (value >= radix)
    return std::nullopt;
  return value;
}

std::vector<std::string_view> strictly_split_on_dots(std::string_view input) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t dot = input.find('.');
    parts.push_back(input.substr(0, dot));
    if (dot == std::string_view::npos)
      return parts;
    input.remove_prefix(dot + 1);
  }
}

// https://url.spec.whatwg.org/#ipv4-number-parser
std::optional<Ipv4Number> parse_ipv4_number(std::string_view input) {
  // 1. If input is the empty string, then return failure.
  if (input.empty())
    return std::nullopt;
  // 2.-5. A "0x"/"0X" prefix means radix 16, a leading "0" radix 8; both are validation errors.
  bool validation_error = false;
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    validation_error = true;
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    validation_error = true;
    input.remove_prefix(1);
    radix = 8;
  }
  // 6. If input is the empty string, then return (0, true).
  if (input.empty())
    return Ipv4Number{0, true};
  // 7.-8. Every code point must be a radix-R digit; the value saturates at kIpv4NumberCap.
  std::uint64_t value = 0;
  for (const char c : input) {
    const auto digit = digit_value(c, radix);
    if (!digit)
      return std::nullopt;
    value = std::min(value * radix + *digit, kIpv4NumberCap);
  }
  // 9. Return (output, validationError).
  return Ipv4Number{value, validation_error};
}

// https://url.spec.whatwg.org/#ends-in-a-number-checker
bool ends_in_a_number(std::string_view input) {
  // 1. Let parts be the result of strictly splitting input on U+002E (.).
  // 2. If the last item in parts is the empty string: return false if it is the only one, else remove it.
  if (input.ends_with('.')) {
    input.remove_suffix(1);
    if (input.empty())
      return false;
  }
  // 3. Let last be the last item in parts.
  const std::size_t dot = input.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  // 4. If last is non-empty and contains only ASCII digits, then return true.
  if (!last.empty() &&
      std::ranges::all_of(last, [](char c) { return is_ascii_digit(static_cast<unsigned char>(c)); })) {
    return true;
  }
  // 5. If parsing last as an IPv4 number does not return failure, then return true.
  // 6. Return false.
  return parse_ipv4_number(last).has_value();
}

// https://url.spec.whatwg.org/#concept-ipv4-parser
std::optional<Ipv4Address> parse_ipv4(std::string_view input) {
  // 1. Let parts be the result of strictly splitting input on U+002E (.).
  std::vector<std::string_view> parts = strictly_split_on_dots(input);
  // 2. If the last item in parts is the empty string: IPv4-empty-part validation error; remove it unless
  //    it is the only one.
  if (parts.back().empty() && parts.size() > 1)
    parts.pop_back();
  // 3. If parts's size is greater than 4, IPv4-too-many-parts validation error, return failure.
  if (parts.size() > 4)
    return std::nullopt;
  // 4.-5. Parse every part; a failure is IPv4-non-numeric-part validation error, return failure.
  std::vector<std::uint64_t> numbers;
  for (const std::string_view part : parts) {
    const auto result = parse_ipv4_number(part);
    if (!result)
      return std::nullopt;
    numbers.push_back(result->value);
  }
  // 7. If any but the last item in numbers is greater than 255, then return failure.
  if (std::any_of(numbers.begin(), numbers.end() - 1, [](std::uint64_t n) { return n > 255; }))
    return std::nullopt;
  // 8. If the last item in numbers is greater than or equal to 256^(5 - numbers's size), return failure.
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size()))))
    return std::nullopt;
  // 9.-13. Let ipv4 be the last item, plus each other item n times 256^(3 - its index).
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t counter = 0; counter + 1 < numbers.size(); ++counter) {
    ipv4 += numbers[counter] << (8 * (3 - counter));
  }
  return Ipv4Address{static_cast<std::uint32_t>(ipv4)};
}

unsigned hex_digit_value(char32_t c) {
  if (c >= U'0' && c <= U'9')
    return c - U'0';
  if (c >= U'a' && c <= U'f')
    return c - U'a' + 10;
  return c - U'A' + 10;
}

// https://url.spec.whatwg.org/#concept-ipv6-parser
// Works on the UTF-8 bytes: a non-ASCII code point fails at the same step as its first byte does.
std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
  // 1.-4.
  Ipv6Address address;
  auto& pieces = address.pieces;
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  const auto c = [&]() -> char32_t {
    return pointer < input.size() ? static_cast<unsigned char>(input[pointer]) : kEof;
  };
  // 5. If c is U+003A (:), then remaining must start with U+003A (:); skip both and start compressing.
  if (c() == U':') {
    if (pointer + 1 >= input.size() || input[pointer + 1] != ':')
      return std::nullopt;
    pointer += 2;
    ++piece_index;
    compress = piece_index;
  }
  // 6. While c is not the EOF code point:
  while (c() != kEof) {
    // 6.1. If pieceIndex is 8, IPv6-too-many-pieces validation error, return failure.
    if (piece_index == 8)
      return std::nullopt;
    // 6.2. If c is U+003A (:): a second compression is IPv6-multiple-compression, return failure.
    if (c() == U':') {
      if (compress)
        return std::nullopt;
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    // 6.3.-6.4. Read up to four ASCII hex digits.
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && is_ascii_hex_digit(c())) {
      value = value * 0x10 + hex_digit_value(c());
      ++pointer;
      ++length;
    }
    // 6.5. If c is U+002E (.): an IPv4 address in the last two pieces.
    if (c() == U'.') {
      if (length == 0)
        return std::nullopt;
      pointer -= length;
      if (piece_index > 6)
        return std::nullopt;
      int numbers_seen = 0;
      while (c() != kEof) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (c() == U'.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::nullopt;
          }
        }
        if (!is_ascii_digit(c()))
          return std::nullopt;
        while (is_ascii_digit(c())) {
          const unsigned number = c() - U'0';
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255)
            return std::nullopt;
          ++pointer;
        }
        pieces[piece_index] = static_cast<std::uint16_t>(pieces[piece_index] * 0x100u + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4)
          ++piece_index;
      }
      if (numbers_seen != 4)
        return std::nullopt;
      break;
    }
    // 6.6. Otherwise, if c is U+003A (:), skip it; it must not end the input.
    if (c() == U':') {
      ++pointer;
      if (c() == kEof)
        return std::nullopt;
    } else if (c() != kEof) {
      // 6.7. Otherwise, if c is not the EOF code point, IPv6-invalid-code-point, return failure.
      return std::nullopt;
    }
    // 6.8.-6.9.
    pieces[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  // 7. If compress is non-null, move the pieces after it to the end.
  if (compress) {
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(pieces[piece_index], pieces[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    // 8. Otherwise, if compress is null and pieceIndex is not 8, IPv6-too-few-pieces, return failure.
    return std::nullopt;
  }
  // 9. Return address.
  return address;
}

// https://url.spec.whatwg.org/#concept-opaque-host-parser
std::expected<Host, ParseError> parse_opaque_host(std::string_view input) {
  // 1. If input contains a forbidden host code point, host-invalid-code-point validation error, return
  //    failure. (They are all ASCII, and UTF-8 never uses ASCII bytes inside a multi-byte sequence.)
  if (std::ranges::any_of(
          input, [](char c) { return is_forbidden_host_code_point(static_cast<unsigned char>(c)); })) {
    return std::unexpected(kInvalidHost);
  }
  // 4. Return the result of running UTF-8 percent-encode on input using the C0 control percent-encode set.
  std::string encoded = utf8_percent_encode(input, PercentEncodeSet::C0Control);
  if (encoded.empty())
    return EmptyHost{};
  return OpaqueHost{std::move(encoded)};
}

// https://url.spec.whatwg.org/#find-the-ipv6-address-compressed-piece-index
std::optional<std::size_t> find_compressed_piece_index(const Ipv6Address& address) {
  std::optional<std::size_t> longest_index;
  std::size_t longest_size = 1;
  std::optional<std::size_t> found_index;
  std::size_t found_size = 0;
  for (std::size_t piece_index = 0; piece_index < address.pieces.size(); ++piece_index) {
    if (address.pieces[piece_index] != 0) {
      if (found_size > longest_size) {
        longest_index = found_index;
        longest_size = found_size;
      }
      found_index.reset();
      found_size = 0;
    } else {
      if (!found_index)
        found_index = piece_index;
      ++found_size;
    }
  }
  if (found_size > longest_size)
    return found_index;
  return longest_index;
}

}  // namespace

std::expected<Host, ParseError> parse_host(std::string_view input, IsOpaque is_opaque) {
  // 1. If input starts with U+005B ([), it must end with U+005D (]) and hold an IPv6 address.
  if (input.starts_with('[')) {
    if (input.size() < 2 || !input.ends_with(']'))
      return std::unexpected(kInvalidIpv6);
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address)
      return std::unexpected(kInvalidIpv6);
    return *address;
  }
  // 2. If isOpaque is true, then return the result of opaque-host parsing input.
  if (is_opaque == IsOpaque::Yes)
    return parse_opaque_host(input);
  // 3. Assert: input is not the empty string.
  assert(!input.empty());
  // 4. Let domain be the result of running UTF-8 decode without BOM on the percent-decoding of input.
  const std::u32string domain = decode_utf8(percent_decode(input));
  // 5.-6. Let asciiDomain be the result of running domain to ASCII with domain and false.
  auto ascii_domain = domain_to_ascii(domain);
  if (!ascii_domain)
    return std::unexpected(ascii_domain.error());
  // 7. If asciiDomain ends in a number, then return the result of IPv4 parsing asciiDomain.
  if (ends_in_a_number(*ascii_domain)) {
    const auto address = parse_ipv4(*ascii_domain);
    if (!address)
      return std::unexpected(kInvalidIpv4);
    return *address;
  }
  // 8. Return asciiDomain.
  return Domain{std::move(*ascii_domain)};
}

std::string serialize_ipv4(Ipv4Address address) {
  // The standard prepends each octet from the lowest up; appending from the highest gives the same text
  // without moving the string's contents on every step.
  std::string output;
  for (int shift = 24; shift >= 0; shift -= 8) {
    output += std::to_string((address.value >> shift) & 0xFFu);
    if (shift != 0)
      output += '.';
  }
  return output;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  static constexpr char kLowerHex[] = "0123456789abcdef";
  std::string output;
  const auto compress = find_compressed_piece_index(address);
  bool ignore0 = false;
  for (std::size_t piece_index = 0; piece_index < address.pieces.size(); ++piece_index) {
    const std::uint16_t piece = address.pieces[piece_index];
    if (ignore0 && piece == 0)
      continue;
    ignore0 = false;
    if (compress == piece_index) {
      output += piece_index == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    // The piece as the shortest possible lowercase hexadecimal number.
    bool leading = true;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 0xFu;
      if (leading && digit == 0 && shift != 0)
        continue;
      leading = false;
      output.push_back(kLowerHex[digit]);
    }
    if (piece_index != 7)
      output.push_back(':');
  }
  return output;
}

std::string serialize_host(const Host& host) {
  struct Serializer {
    std::string operator()(const Domain& domain) const { return domain.name; }
    std::string operator()(Ipv4Address address) const { return serialize_ipv4(address); }
    std::string operator()(const Ipv6Address& address) const {
      std::string output(1, '[');
      output += serialize_ipv6(address);
      output += ']';
      return output;
    }
    std::string operator()(const OpaqueHost& opaque) const { return opaque.value; }
    std::string operator()(EmptyHost) const { return {}; }
  };
  return std::visit(Serializer{}, host);
}

}  // namespace larkmoor::url
