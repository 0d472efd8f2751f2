// Picks the windowing system GDK connects to, before anything in the process has opened a display.
#pragma once

#include <optional>

namespace larkmoor::platform::gtk {

// Native Wayland where the session's desktop portal can bind the system-wide shortcut, X11 (XWayland) first
// everywhere else, and nothing at all when the user named a backend in GDK_BACKEND. Asks the session bus at
// most once, bounded in time; a bus that does not answer counts as a portal without shortcuts. Returns the
// portal's answer when it was asked, so that nobody asks again. A launch that finds the application already
// running (its `application_id` owned on the session bus) only hands its arguments over and opens no display,
// so it does not ask the portal.
[[nodiscard]] std::optional<bool> choose_display_backend(const char* application_id);

// Whether the session's portal offers org.freedesktop.portal.GlobalShortcuts, asked synchronously with a
// short timeout.
[[nodiscard]] bool portal_offers_global_shortcuts();

}  // namespace larkmoor::platform::gtk
