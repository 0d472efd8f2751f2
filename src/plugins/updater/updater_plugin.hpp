// The updater facility: page commands that check the update endpoints, download a verified update and install
// it ("plugin:updater|check", "|download", "|install", "|download_and_install"). Each runs on a thread of its
// own, so a slow endpoint, a long download or an open password prompt never holds up other commands. One runs
// at a time: another sent meanwhile is refused. A command is cancelled when the application ends, or when the
// page that sent it goes (its web view commits a new document or is closed); no page command cancels one.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "bridge/plugin.hpp"

namespace larkmoor {

// `installer_kind` is this installation's kind as the endpoints know it ("app", "deb", ...). `bundle` is the
// installation directory an "app" update replaces; by default the running executable's directory.
[[nodiscard]] std::unique_ptr<Plugin> make_updater_plugin(std::string installer_kind,
                                                          std::optional<std::string> bundle = std::nullopt);

}  // namespace larkmoor
