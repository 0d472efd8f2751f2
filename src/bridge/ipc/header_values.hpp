// The value rules for the bridge's request headers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace larkmoor::ipc {

// Every byte is a tab or visible ASCII (0x20 to 0x7E).
[[nodiscard]] bool is_visible_ascii(std::string_view value);

// An unsigned 32-bit decimal number: an optional leading "+", then digits only, at most 4294967295.
// "-5", "+", "", "0x5" and "4294967296" are refused.
[[nodiscard]] std::optional<std::uint32_t> parse_u32(std::string_view value);

}  // namespace larkmoor::ipc
