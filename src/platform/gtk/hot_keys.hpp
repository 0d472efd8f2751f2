// System-wide hot keys: on X11 a passive grab of the key on the root window, read through a GDK filter; on
// another display (Wayland) through the desktop portal, where it offers shortcuts.
#pragma once

#include <functional>

#include "base/result.hpp"
#include "platform/platform.hpp"

namespace larkmoor::platform::gtk {

// Grabs `key` (with every combination of the Caps Lock and Num Lock states, which X11 counts as modifiers)
// and reports presses and releases; auto-repeat is made detectable so a held key gives no fake releases.
// Fails when another client holds the combination (X11 BadAccess). On a Wayland display the portal binds
// it; where there is none the key is left unbound, said once on stderr, so that a user's GDK_BACKEND=wayland
// still gets the window. `portal_offers_shortcuts` is asked only on a display that is not X11.
[[nodiscard]] Result<> grab_hot_key(const HotKey& key, std::function<void(KeyState)> handler,
                                    const std::function<bool()>& portal_offers_shortcuts);

}  // namespace larkmoor::platform::gtk
