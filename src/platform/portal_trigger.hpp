// How a system-wide key is put to a desktop portal that binds it for us: the trigger in the XDG shortcuts
// format ("LOGO+k", "CTRL+SHIFT+a"), the id the portal names it by, and what the user is told it does.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.hpp"

namespace larkmoor::platform {

struct PortalShortcut {
  std::string id;
  std::string description;
  std::string trigger;
  friend bool operator==(const PortalShortcut&, const PortalShortcut&) = default;
};

// Modifiers in a fixed order, then the key's lower-case letter; nothing for a key that is not a letter key
// (the only ones HotKey names so far).
[[nodiscard]] inline std::optional<std::string> portal_trigger(const HotKey& key) {
  if (key.code.size() != 4 || !key.code.starts_with("Key") || key.code[3] < 'A' || key.code[3] > 'Z') {
    return std::nullopt;
  }
  std::string trigger;
  trigger += key.control ? "CTRL+" : "";
  trigger += key.alt ? "ALT+" : "";
  trigger += key.shift ? "SHIFT+" : "";
  trigger += key.super ? "LOGO+" : "";
  trigger += static_cast<char>(key.code[3] - 'A' + 'a');
  return trigger;
}

// The shell has one system-wide key, Super+K for the command palette, and the portal shows its user the
// name and purpose of each: that one is named for what it does, any other by its trigger.
[[nodiscard]] inline std::optional<PortalShortcut> portal_shortcut(const HotKey& key) {
  auto trigger = portal_trigger(key);
  if (!trigger) {
    return std::nullopt;
  }
  if (*trigger == "LOGO+k") {
    return PortalShortcut{"command-palette", "Open the Larkmoor command palette", *trigger};
  }
  return PortalShortcut{*trigger, *trigger, *trigger};
}

}  // namespace larkmoor::platform
