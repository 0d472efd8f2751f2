/*
 * Builds the permission catalogue from the plugins' command lists, and the default capability that
 * grants some of those permissions. The two are linked only by strings: a capability names
 * "<plugin key>:<identifier>", so renaming a command or plugin key also means changing the names
 * written out here. Nothing in this code checks that they match.
 */
#include "bridge/acl/catalogue.hpp"

#include <algorithm>

#include "bridge/acl/plugin_commands.hpp"

namespace larkmoor::acl {
namespace {

// Applies to permission names only; the command lists keep the underscore, so "set_focus" yields
// "allow-set-focus" granting "set_focus".
std::string hyphenated(std::string_view command) {
  std::string name(command);
  std::ranges::replace(name, '_', '-');
  return name;
}

ScopeEntries url_scope(std::initializer_list<const char*> patterns) {
  ScopeEntries entries;
  for (const char* pattern : patterns) {
    entries.push_back(nlohmann::json{{"url", pattern}});
  }
  return entries;
}

PermissionManifest manifest_of(const PluginCommands& plugin) {
  PermissionManifest manifest;
  for (std::string_view command : plugin.commands) {
    const std::string name = hyphenated(command);
    manifest.permissions.emplace("allow-" + name,
                                 Permission{"allow-" + name, {std::string(command)}, {}, {}, {}});
    manifest.permissions.emplace("deny-" + name,
                                 Permission{"deny-" + name, {}, {std::string(command)}, {}, {}});
  }
  // The default set's names are copied as given, without hyphenation or a check that they exist in
  // the manifest.
  DefaultPermissionSet default_set;
  default_set.permissions.assign(plugin.default_set.begin(), plugin.default_set.end());
  manifest.default_set = std::move(default_set);
  return manifest;
}

}  // namespace

// Only a leading "core:" is dropped; the bare key "core" has no colon and gives "plugin:core|".
std::string command_prefix(std::string_view plugin_key) {
  constexpr std::string_view kCore = "core:";
  const std::string_view plugin =
      plugin_key.starts_with(kCore) ? plugin_key.substr(kCore.size()) : plugin_key;
  return "plugin:" + std::string(plugin) + "|";
}

Catalogue build_catalogue() {
  Catalogue catalogue;
  for (const PluginCommands& plugin : plugin_commands()) {
    catalogue.emplace(std::string(plugin.key), manifest_of(plugin));
  }
  // Must follow the loop that adds the plugins, as at() throws if "opener" is absent. Both command
  // lists are empty, so this entry carries URL patterns but allows no command.
  catalogue.at("opener").permissions.emplace(
      "allow-default-urls",
      Permission{
          "allow-default-urls", {}, {}, url_scope({"mailto:*", "tel:*", "http://*", "https://*"}), {}});
  return catalogue;
}

Capability default_capability() {
  Capability capability;
  capability.identifier = "default";
  capability.local = true;
  capability.windows = {"main"};
  // The opener entry brings its own allow scope; the others leave both scopes unset.
  capability.permissions = {
      {"core:default", {}, {}},
      {"core:app:allow-app-hide", {}, {}},
      {"core:window:allow-show", {}, {}},
      {"core:window:allow-hide", {}, {}},
      {"core:window:allow-set-focus", {}, {}},
      {"notification:default", {}, {}},
      {"opener:allow-open-url", url_scope({"https://*", "http://*", "mailto:*", "tel:*"}), {}},
  };
  return capability;
}

}  // namespace larkmoor::acl
