// A bound on how deep JSON text nests, checked on the text itself before a reader builds anything.
//
// nlohmann::json copies, compares, serialises and destroys values recursively, so a value nested a few
// hundred thousand levels deep overflows the stack of whichever thread touches it. Text from outside (a
// page's message, an update endpoint's answer) is measured first and refused when it nests too deep; no
// value we read legitimately comes close to the limit.
//
//   if (json_nested_deeper_than(body, kMaxJsonDepth)) { return refusal; }
//   auto value = nlohmann::json::parse(body, nullptr, false);
#pragma once

#include <cstddef>
#include <string_view>

namespace larkmoor {

// How deep arrays and objects may nest in JSON from outside; deeper text is refused unread.
inline constexpr std::size_t kMaxJsonDepth = 128;

// Whether arrays and objects in `text` nest deeper than `limit`; brackets inside strings do not count. One
// pass without allocation. Text that is not JSON is measured all the same: the reader refuses it after.
[[nodiscard]] constexpr bool json_nested_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) {
        return true;
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace larkmoor
