// The plugins every application has, ahead of the ones it registers: app, window, webview, resources, and
// the channel pseudo-plugin that serves queued channel data.
#pragma once

#include <memory>
#include <vector>

#include "bridge/plugin.hpp"

namespace larkmoor {

[[nodiscard]] std::vector<std::unique_ptr<Plugin>> make_core_plugins();

}  // namespace larkmoor
