// System-wide shortcuts on Wayland, through the desktop portal's GlobalShortcuts interface: the compositor,
// not the client, owns the keyboard there, so the shortcut is asked for rather than grabbed.
#pragma once

#include <functional>

#include "base/result.hpp"
#include "platform/platform.hpp"

namespace larkmoor::platform::gtk {

inline constexpr const char* kPortalBusName = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalObjectPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* kGlobalShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";

// Opens a session of the portal's and binds `key` in it under the key's portal id and description, with the
// key as the preferred trigger (the user or the desktop may pick another). Returns once the session is asked
// for; the binding itself finishes later, and a refusal then is logged. Activated reports kPressed,
// Deactivated kReleased, one of each per press.
[[nodiscard]] Result<> bind_portal_shortcut(const HotKey& key, std::function<void(KeyState)> handler);

}  // namespace larkmoor::platform::gtk
