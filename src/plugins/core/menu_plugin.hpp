// The "menu" plugin: menus, submenus and items a page builds (new, append, insert, remove, items, get, and
// the text, enabled, checked and accelerator of each entry), shown as the menu bar (set_as_app_menu,
// set_as_window_menu) or at the pointer (popup). Activations reach the page as "shell://menu-event" with the
// item's id.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "bridge/plugin.hpp"
#include "plugins/core/menu_store.hpp"

namespace larkmoor {

[[nodiscard]] std::unique_ptr<Plugin> make_menu_plugin(std::shared_ptr<MenuStore> store);

// The menu node that the argument `key` names by its resource id in the calling web view's table.
[[nodiscard]] std::expected<std::shared_ptr<MenuNode>, std::string> menu_argument(App& app,
                                                                                  const CommandCall& call,
                                                                                  std::string_view key);

}  // namespace larkmoor
