// Turns a window's and its web view's GTK signals into WindowEvents and state updates.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "platform/platform.hpp"

namespace larkmoor::platform::gtk {

struct WindowHooks {
  std::string label;
  std::function<void(WindowEvent)> report;       // may be empty
  std::function<void(GdkWindowState)> on_state;  // the window's new state flags
  std::function<void()> on_destroy;              // the window is going away
};

// The hooks live as long as the window.
void connect_window_signals(GtkWindow* window, WebKitWebView* view, WindowHooks hooks);

// "dark" or "light", from the GTK settings in force.
[[nodiscard]] std::string current_theme();

}  // namespace larkmoor::platform::gtk
