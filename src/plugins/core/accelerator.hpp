// Keyboard accelerators of page-made menu items, written as modifiers and one key joined by "+":
// "CmdOrCtrl+Shift+K", "Alt+F4", "Ctrl+,". Modifier names ignore case; "CmdOrCtrl" (also "CommandOrControl",
// "Cmd", "Command") is the desktop's primary modifier, Ctrl on Linux.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace larkmoor {

// The shortcut with its key by W3C "code" name ("KeyK", "Digit1", "F4", "Comma", "ArrowUp"), or what is
// wrong with the text.
[[nodiscard]] std::expected<platform::MenuShortcut, std::string> parse_accelerator(std::string_view text);

}  // namespace larkmoor
