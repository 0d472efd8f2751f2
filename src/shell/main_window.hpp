// The shell's one window, labelled MAIN_WINDOW_LABEL, and the two ways the rest of the shell acts on it.
// The shell keeps no handle: it finds the window by its label each time, so after the window has closed
// both operations do nothing.
#pragma once

#include <string>
#include <string_view>

#include "app/app.hpp"
#include "base/result.hpp"

namespace larkmoor {

// Creates the main window on MAIN_URL with the descriptor as a main-frame page-initialisation script,
// then evaluates the descriptor once in its current page (that failure is ignored).
[[nodiscard]] Result<> create_main_window(App& app, const std::string& descriptor);

// Show, unminimise, focus; each is tried even when an earlier one failed, and every failure is ignored.
void reveal_main_window(App& app);

// Navigates the main window to `url` (skipped when it does not parse), then reveals it.
void open_in_main_window(App& app, std::string_view url);

}  // namespace larkmoor
