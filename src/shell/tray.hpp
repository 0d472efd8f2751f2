// The tray icon and its three-entry menu: open the start page, open the assistant panel, quit.
#pragma once

#include <string>

#include "app/app.hpp"
#include "base/result.hpp"

namespace larkmoor {

// Builds the menu ("Abrir Larkmoor", "PELTO", "Cerrar"; ids "open", "pelto", "quit") and the icon, with the
// application's default window icon as its image and no menu on a primary click.
[[nodiscard]] Result<> build_tray(App& app);

// "open" and "pelto" load MAIN_URL or PANEL_URL in the main window and bring it forward; "quit" ends the
// shell with status 0; any other id does nothing.
void on_tray_menu_event(App& app, const std::string& id);

}  // namespace larkmoor
