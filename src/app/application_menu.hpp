// The window shell's default menu bar: the standard application, File, Edit, View, Window and Help menus.
#pragma once

#include <string_view>

#include "bridge/shell_context.hpp"
#include "platform/platform.hpp"

namespace larkmoor {

// `app_name` is the running application's display name ("About " / "Hide " / "Quit " + it); the package
// information gives the application submenu's title and the About box's name and version.
[[nodiscard]] platform::ApplicationMenu default_application_menu(const PackageInfo& package,
                                                                 std::string_view app_name);

}  // namespace larkmoor
