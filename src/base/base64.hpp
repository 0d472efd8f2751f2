// Strict base64 (RFC 4648, standard alphabet, canonical padding required): no whitespace, no missing or extra
// "=", no stray bits in the last symbol. Errors name what is wrong and where:
//   "Invalid symbol 58, offset 11."   a byte outside the alphabet (its value) at that offset
//   "Invalid input length: 5"         a lone symbol left over at the end (the count of symbols)
//   "Invalid last symbol 66, offset 2." the last symbol carries bits that encode nothing
//   "Invalid padding"                 padding missing, short or too long
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace larkmoor {

[[nodiscard]] std::expected<std::string, std::string> decode_base64(std::string_view text);

}  // namespace larkmoor
