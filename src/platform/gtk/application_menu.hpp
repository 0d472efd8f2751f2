// The application's menu bar on GTK: one GMenu model set on the GtkApplication, which every
// GtkApplicationWindow shows at its top (or hands to the desktop shell when that shows menu bars itself).
// Application-wide entries are "app." actions; entries that act on the key window are "win." actions of
// each window.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gtk/gobject_ptr.hpp"
#include "platform/platform.hpp"

namespace larkmoor::platform::gtk {

// The detailed action name ("app.quit", "win.copy") of a standard entry, or none where GTK desktops have no
// counterpart (a services menu, hiding the other applications).
[[nodiscard]] std::optional<std::string_view> action_name(MenuAction action);

// `shortcut` in GTK's accelerator syntax ("<Primary><Shift>z"); the command key is Ctrl.
[[nodiscard]] std::string accelerator_text(const MenuShortcut& shortcut);

class MenuBar {
 public:
  struct Hooks {
    std::function<void()> quit;
    std::function<void(const std::string& label)> present_window;
  };

  // Sets the menu bar and the application actions with their accelerators; call once, at start-up.
  MenuBar(GtkApplication* app, const ApplicationMenu& menu, Hooks hooks);
  MenuBar(const MenuBar&) = delete;
  MenuBar& operator=(const MenuBar&) = delete;
  ~MenuBar() = default;

  // Gives a new window the actions its menu bar's window entries need.
  static void add_window_actions(GtkApplicationWindow* window, WebKitWebView* view);

  // Rewrites the open-window list of the windows submenu: (label, title) in creation order.
  void list_windows(const std::vector<std::pair<std::string, std::string>>& windows);

 private:
  GtkApplication* app_;  // outlives this
  std::string about_name_;
  std::string about_version_;
  Hooks hooks_;
  GObjectPtr<GMenu> window_list_;
};

}  // namespace larkmoor::platform::gtk
