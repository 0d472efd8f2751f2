// The rule every event name a page sends must follow: letters and digits of any script, and "-", "/", ":"
// and "_". The empty name is valid. The rule also keeps names safe inside single-quoted page script.
#pragma once

#include <string_view>

namespace larkmoor {

inline constexpr std::string_view kEventNameRule =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

[[nodiscard]] bool is_valid_event_name(std::string_view name);

}  // namespace larkmoor
