// Every command the permission set grants to local pages has a plugin command behind it, except the
// notification commands that Linux has no counterpart for, which answer "Command <name> not found".
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bridge/permission_set.hpp"
#include "bridge/plugin.hpp"
#include "plugins/core/core_plugins.hpp"
#include "plugins/notification/notification_plugin.hpp"
#include "plugins/opener/opener_plugin.hpp"

namespace larkmoor {
namespace {

// Granted with the notification plugin's defaults; mobile notification features without a desktop
// counterpart.
const std::vector<std::string> kNotFoundOnLinux = {
    "plugin:notification|batch",
    "plugin:notification|cancel",
    "plugin:notification|check_permissions",
    "plugin:notification|create_channel",
    "plugin:notification|delete_channel",
    "plugin:notification|get_active",
    "plugin:notification|get_pending",
    "plugin:notification|list_channels",
    "plugin:notification|permission_state",
    "plugin:notification|register_action_types",
    "plugin:notification|register_listener",
    "plugin:notification|remove_active",
    "plugin:notification|show",
};

TEST(GrantedCommands, EachHasAPluginCommandBehindItButTheMobileNotificationOnes) {
  const std::string capabilities[] = {"default"};
  const auto permissions = PermissionSet::build(capabilities);
  ASSERT_TRUE(permissions.has_value()) << permissions.error().message;
  std::vector<std::unique_ptr<Plugin>> plugins = make_core_plugins();
  plugins.push_back(make_opener_plugin());
  plugins.push_back(make_notification_plugin([](App&) {}));

  ASSERT_FALSE(permissions->resolved().allowed.empty());
  for (const auto& [command, grants] : permissions->resolved().allowed) {
    SCOPED_TRACE(command);
    const std::size_t bar = command.find('|');
    ASSERT_TRUE(command.starts_with("plugin:") && bar != std::string::npos);
    const std::string plugin_name = command.substr(7, bar - 7);
    const std::string name = command.substr(bar + 1);
    bool served = false;
    for (const auto& plugin : plugins) {
      served = served || (plugin->name() == plugin_name && plugin->has_command(name));
    }
    EXPECT_EQ(served, std::ranges::find(kNotFoundOnLinux, command) == kNotFoundOnLinux.end());
  }
}

}  // namespace
}  // namespace larkmoor
