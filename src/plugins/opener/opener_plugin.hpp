// The external opener: hands web, mail and telephone links to the desktop's default application instead of
// loading them in the shell.
//
// Pages the permission set grants "plugin:opener|open_url" get the link-click script, which sends target
// "_blank" and Control/Shift-clicked links to that command. In every other page the web view's own requests
// for another window are decided here: an http, https, mailto or tel URL inside the opener's default URL
// scope goes to the default application; anything else opens nothing. No second window is ever made.
#pragma once

#include <memory>
#include <string_view>

#include "bridge/plugin.hpp"

namespace larkmoor {

inline constexpr std::string_view kOpenUrlCommand = "plugin:opener|open_url";

[[nodiscard]] std::unique_ptr<Plugin> make_opener_plugin();

}  // namespace larkmoor
