// Which windowing system the shell asks the toolkit for first, from what the session offers.
#pragma once

#include <concepts>

namespace larkmoor::platform {

enum class DisplayBackend {
  kUserChoice,  // the user named a backend (GDK_BACKEND): ask for nothing, the toolkit follows the user
  kWaylandFirst,
  kX11First,  // XWayland on a Wayland desktop, where a system-wide key can be grabbed the X11 way
};

// What the environment says, before anything connects to a display.
struct DisplaySession {
  bool user_named_backend = false;  // GDK_BACKEND is set
  bool wayland_display = false;     // WAYLAND_DISPLAY is set
  bool x11_display = false;         // DISPLAY is set
};

// Native Wayland only where the system-wide shortcut can still be had there, through the desktop portal's
// GlobalShortcuts interface; everywhere else X11 first, as before. `portal_offers_global_shortcuts` asks the
// session bus and may take a moment, so it is only called when its answer decides anything.
[[nodiscard]] inline DisplayBackend choose_display_backend(
    const DisplaySession& session, std::invocable auto&& portal_offers_global_shortcuts) {
  if (session.user_named_backend) {
    return DisplayBackend::kUserChoice;
  }
  if (!session.wayland_display) {
    return DisplayBackend::kX11First;
  }
  return portal_offers_global_shortcuts() ? DisplayBackend::kWaylandFirst : DisplayBackend::kX11First;
}

}  // namespace larkmoor::platform
