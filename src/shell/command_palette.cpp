#include "shell/command_palette.hpp"

#include "base/translation.hpp"
#include "plugins/global_shortcut/global_shortcut_plugin.hpp"
#include "shell/identity.hpp"
#include "shell/main_window.hpp"

namespace larkmoor {

// Pins the script's length, so an edit that changes it must update this number too.
static_assert(COMMAND_PALETTE_SCRIPT.size() == 64);

platform::HotKey command_palette_shortcut() {
  return {.super = true,
          .control = false,
          .shift = false,
          .alt = false,
          .code = "KeyK",
          .id = "command-palette",
          .description = fill(tr("Open the {product} command palette"), {{"product", PRODUCT_NAME}})};
}

Result<> register_command_palette_shortcut(App& app) {
  return register_global_shortcut(app, "super+KeyK", command_palette_shortcut(), on_command_palette_shortcut);
}

void on_command_palette_shortcut(App& app, platform::KeyState state) {
  if (state == platform::KeyState::kReleased) {
    return;
  }
  reveal_main_window(app);
  platform::Platform& platform = app.platform();
  // Checked again because revealing may leave no window.
  if (platform.has_window(MAIN_WINDOW_LABEL)) {
    (void)platform.evaluate_script(MAIN_WINDOW_LABEL, COMMAND_PALETTE_SCRIPT);
  }
}

}  // namespace larkmoor
