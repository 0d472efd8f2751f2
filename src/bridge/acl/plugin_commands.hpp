// The one declarative list the permission catalogue is generated from: every plugin's permission key, the
// commands it declares for permissions, and its default permission set.
#pragma once

#include <span>
#include <string_view>

namespace larkmoor::acl {

struct PluginCommands {
  std::string_view key;                        // "core:window", "notification", ...
  std::span<const std::string_view> commands;  // command names as pages send them ("set_focus")
  std::span<const std::string_view>
      default_set;  // permission identifiers ("allow-set-focus", "core:app:default")
};

// All plugin manifests, "core" first, in catalogue order.
[[nodiscard]] std::span<const PluginCommands> plugin_commands();

}  // namespace larkmoor::acl
