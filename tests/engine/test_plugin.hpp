// A plugin for engine tests only: commands that echo, fail, produce results of exact sizes and stream into
// channels, granted to local pages of the window "main" on top of the shell's own permission set.
#pragma once

#include <memory>

#include "bridge/permission_set.hpp"
#include "bridge/plugin.hpp"

namespace larkmoor::engine_test {

[[nodiscard]] std::unique_ptr<Plugin> make_test_plugin();

// The shell's permission set plus grants for every command of the test plugin.
[[nodiscard]] std::shared_ptr<const PermissionSet> with_test_grants(const PermissionSet& shell_set);

}  // namespace larkmoor::engine_test
