#include "shell/tray.hpp"

#include <cstdlib>

#include "shell/identity.hpp"
#include "shell/main_window.hpp"

namespace larkmoor {

Result<> build_tray(App& app) {
  platform::TraySettings settings;
  settings.menu = {
      {"open", "Abrir " + std::string(PRODUCT_NAME), true},
      {"pelto", "PELTO", true},
      {"quit", "Cerrar", true},
  };
  settings.menu_on_primary_click = false;
  const platform::RgbaImage& icon = app.context().default_window_icon;
  // With a zero width or height settings.icon stays unset, instead of holding an image without
  // pixels.
  if (icon.width > 0 && icon.height > 0) {
    settings.icon = icon;
  }
  settings.on_menu_event = [&app](const std::string& id) { on_tray_menu_event(app, id); };
  return app.platform().create_tray(std::move(settings));
}

void on_tray_menu_event(App& app, const std::string& id) {
  if (id == "pelto") {
    open_in_main_window(app, PANEL_URL);
  } else if (id == "open") {
    open_in_main_window(app, MAIN_URL);
  } else if (id == "quit") {
    // Asked as any quit is: the downloads still running, and each page's unsaved work.
    if (!app.platform().request_quit(0)) {
      // The loop is gone already: end here, with the ordinary process clean-up.
      std::exit(0);
    }
  }
}

}  // namespace larkmoor
