// The "tray" plugin: tray icons a page makes (new), finds and removes by id, and changes (icon, menu,
// tooltip, title, visibility). Each is a resource ("tray") of the web view that made it; its state lives on
// the main thread, where every change is handed to the platform whole. Its menu is a page-made menu, shown
// again whenever that menu changes; activations reach the page as "shell://menu-event".
#pragma once

#include <memory>

#include "bridge/plugin.hpp"
#include "plugins/core/menu_store.hpp"

namespace larkmoor {

[[nodiscard]] std::unique_ptr<Plugin> make_tray_plugin(std::shared_ptr<MenuStore> menus);

}  // namespace larkmoor
