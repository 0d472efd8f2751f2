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

// The portal shows its user the name and purpose of each shortcut: the key's own where it has them, its
// trigger where not.
[[nodiscard]] inline std::optional<PortalShortcut> portal_shortcut(const HotKey& key) {
  auto trigger = portal_trigger(key);
  if (!trigger) {
    return std::nullopt;
  }
  return PortalShortcut{key.id.empty() ? *trigger : key.id,
                        key.description.empty() ? *trigger : key.description, *trigger};
}

}  // namespace larkmoor::platform
