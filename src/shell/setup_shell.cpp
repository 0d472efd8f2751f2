/*
 * Creates the window before the tray and the shortcut and installs the link listener last, so a
 * batch that reaches the listener comes after the window was made.
 */
#include "shell/setup_shell.hpp"

#include "shell/command_palette.hpp"
#include "shell/incoming_links.hpp"
#include "shell/main_window.hpp"
#include "shell/tray.hpp"

namespace larkmoor {

Result<> setup_shell(App& app, const std::string& descriptor) {
  if (auto window = create_main_window(app, descriptor); !window) {
    return window;
  }
  if (auto tray = build_tray(app); !tray) {
    return tray;
  }
  if (auto shortcut = register_command_palette_shortcut(app); !shortcut) {
    return shortcut;
  }
  install_incoming_link_listener(app);
  return {};
}

}  // namespace larkmoor
