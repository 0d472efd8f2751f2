// The updater facility: page commands that check the update endpoints and download a verified update
// ("plugin:updater|check", "plugin:updater|download"). Each runs on a thread of its own, so a slow endpoint
// or a long download never holds up other commands; when the application ends they are cancelled.
#pragma once

#include <memory>
#include <string>

#include "app/plugin.hpp"

namespace larkmoor {

// `installer_kind` is this installation's kind as the endpoints know it ("app", "deb", ...).
[[nodiscard]] std::unique_ptr<Plugin> make_updater_plugin(std::string installer_kind);

}  // namespace larkmoor
