// Z85 (ZeroMQ RFC 32): binary to printable text, four bytes to five characters.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace larkmoor {

// Each group of four bytes, read as a big-endian 32-bit number, becomes five base-85 digits (most
// significant first) over the Z85 alphabet. Returns nothing when the length is not a multiple of four.
[[nodiscard]] std::optional<std::string> z85_encode(std::span<const std::byte> data);

// The inverse; nothing when the length is not a multiple of five or a character is outside the alphabet
// or a group overflows 32 bits.
[[nodiscard]] std::optional<std::vector<std::byte>> z85_decode(std::string_view text);

inline constexpr std::string_view kZ85Alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

}  // namespace larkmoor
