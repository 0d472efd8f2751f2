/*
 * Checks header text and reads numbers from it without exceptions or the process's locale.
 */
#include "bridge/ipc/header_values.hpp"

#include <algorithm>
#include <charconv>

namespace larkmoor::ipc {

bool is_visible_ascii(std::string_view value) {
  // Bytes above 0x7E fail whether char is signed or not.
  return std::ranges::all_of(value, [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7e); });
}

std::optional<std::uint32_t> parse_u32(std::string_view value) {
  if (value.starts_with('+')) {
    value.remove_prefix(1);
  }
  if (value.empty() || !std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint32_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // Only digits get this far, so the error left to catch is overflow, as with 4294967296.
  if (error != std::errc() || end != value.data() + value.size()) {
    return std::nullopt;
  }
  return number;
}

}  // namespace larkmoor::ipc
