// A plugin for engine tests only: commands that echo, fail, produce results of exact sizes and stream into
// channels, granted to local pages of the window "main" on top of the shell's own permission set.
#pragma once

#include <functional>
#include <memory>

#include "bridge/permission_set.hpp"
#include "bridge/plugin.hpp"

namespace larkmoor::engine_test {

// `on_submit` receives the payload of "plugin:test|submit" (a page's findings) on a worker thread.
[[nodiscard]] std::unique_ptr<Plugin> make_test_plugin(std::function<void(const nlohmann::json&)> on_submit);

// The shell's permission set plus grants for every command of the test plugin, and with `grant_updater` the
// updater's four commands (which the shell grants to no page) for the updater test alone.
[[nodiscard]] std::shared_ptr<const PermissionSet> with_test_grants(const PermissionSet& shell_set,
                                                                    bool grant_updater = false);

}  // namespace larkmoor::engine_test
