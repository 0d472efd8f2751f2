// What the windows' menu bar shows, read from the GTK application's menu model as a window draws it, and
// its entries chosen as a click would choose them. Main thread.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace larkmoor::engine_test {

// [{label, action?, enabled?, checked?, items?}], a separator as {"label": "---"}.
[[nodiscard]] nlohmann::json read_menu_bar();

// Activates the entry at `path` (indexes into read_menu_bar's lists); false when there is none or it is
// disabled.
[[nodiscard]] bool choose_menu_bar_entry(const std::vector<std::size_t>& path);

}  // namespace larkmoor::engine_test
