// The command-palette shortcut: Super+K (Command+K on a Mac keyboard), anywhere on the desktop, brings the
// main window forward and tells its page to open the command palette.
#pragma once

#include <string_view>

#include "app/app.hpp"
#include "base/result.hpp"
#include "platform/platform.hpp"

namespace larkmoor {

// The key that types K on a US layout, with the Super modifier; its description, which the desktop shows
// among its shortcuts, in the user's language.
[[nodiscard]] platform::HotKey command_palette_shortcut();

inline constexpr std::string_view COMMAND_PALETTE_SCRIPT =
    "window.dispatchEvent(new CustomEvent('halvex:command-palette'));";

// Registers the shortcut with the global-shortcut facility; the system's refusal is the error.
[[nodiscard]] Result<> register_command_palette_shortcut(App& app);

// A press reveals the main window, then dispatches the page event; a release does nothing.
void on_command_palette_shortcut(App& app, platform::KeyState state);

}  // namespace larkmoor
