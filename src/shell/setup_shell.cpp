#include "shell/setup_shell.hpp"

#include "shell/incoming_links.hpp"
#include "shell/main_window.hpp"

namespace larkmoor {

Result<> setup_shell(App& app, const std::string& descriptor) {
  if (auto window = create_main_window(app, descriptor); !window) {
    return window;
  }
  // The tray and the command-palette shortcut come here, in that order, before the link listener.
  install_incoming_link_listener(app);
  return {};
}

}  // namespace larkmoor
