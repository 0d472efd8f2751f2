// The tray on Linux: a StatusNotifierItem (libayatana-appindicator3), whose menu travels over D-Bus
// (com.canonical.dbusmenu) to whatever panel shows it.
#pragma once

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/platform.hpp"

namespace larkmoor::platform::gtk {

// Creates the indicator and its menu; they stay until the process ends.
[[nodiscard]] Result<> create_status_notifier(TraySettings settings);

// The tray icons pages make: one indicator each, named by a number of this process's (the page's id is
// not fit for a D-Bus path), with its image file rewritten under a new name at each change so that panels
// load it again.
class PageTrays {
 public:
  explicit PageTrays(GtkApplication* app) : app_(app) {}
  PageTrays(const PageTrays&) = delete;
  PageTrays& operator=(const PageTrays&) = delete;
  ~PageTrays();

  Result<> set(const PageTray& tray, const PageMenuHandler& handler);
  void remove(std::string_view id);

 private:
  struct Indicator {
    GObjectPtr<AppIndicator> indicator;
    std::string icon_file;  // the image it shows now; empty without one
  };

  GtkApplication* app_;  // outlives this
  std::map<std::string, Indicator, std::less<>> indicators_;
  std::uint64_t made_ = 0;
  std::uint64_t icons_written_ = 0;
};

}  // namespace larkmoor::platform::gtk
