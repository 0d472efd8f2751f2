// Menus pages build, on GTK: GtkMenu widgets for the pointer and for tray icons, and the application's menu
// bar as a GMenu model whose page entries are "app.page-item-<key>" actions.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "base/result.hpp"
#include "platform/platform.hpp"

namespace larkmoor::platform::gtk {

// A new GtkMenu of `entries` (a floating reference). Standard entries act on the application or its active
// window and are not reported.
[[nodiscard]] GtkWidget* build_page_menu(GtkApplication* app, const std::vector<PageMenuEntry>& entries,
                                         const PageMenuHandler& handler);

// Opens `entries` at the mouse pointer over `view`; the menu goes once it has closed.
Result<> popup_page_menu(GtkApplication* app, WebKitWebView* view, const std::vector<PageMenuEntry>& entries,
                         const PageMenuHandler& handler);

class PageMenuBar {
 public:
  explicit PageMenuBar(GtkApplication* app) : app_(app) {}
  PageMenuBar(const PageMenuBar&) = delete;
  PageMenuBar& operator=(const PageMenuBar&) = delete;
  ~PageMenuBar() = default;

  // Makes `entries` the menu bar of every window, with the accelerators of their items.
  void show(const std::vector<PageMenuEntry>& entries, PageMenuHandler handler);

 private:
  void add_entries(GMenu* menu, const std::vector<PageMenuEntry>& entries);

  GtkApplication* app_;  // outlives this
  PageMenuHandler handler_;
  std::vector<std::string> actions_;  // the page actions the shown bar added to the application
};

}  // namespace larkmoor::platform::gtk
