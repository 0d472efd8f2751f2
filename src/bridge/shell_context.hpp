// The compiled-in application context: everything the shell is configured with, built once at start-up
// (see shell/shell_context.cpp for the values) and read-only afterwards. Plugins read only their own
// entry of the plugin settings.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/semver.hpp"
#include "base/url/url.hpp"
#include "platform/platform.hpp"

namespace larkmoor {

class AssetStore;
class PermissionSet;

enum class BridgePattern {
  // Page script talks to the native side directly, with no isolation frame in between.
  kBrownfield,
};

struct SecurityConfig {
  std::optional<std::string> content_security_policy;
  std::optional<std::string> dev_content_security_policy;
  bool freeze_prototype = false;
  std::vector<std::string> capabilities;
  bool with_global_api = false;
  BridgePattern pattern = BridgePattern::kBrownfield;
  bool asset_protocol = false;
  std::optional<std::map<std::string, std::string>> headers;
  bool disable_asset_csp_modification = false;
};

struct BundleConfig {
  std::vector<std::string> icons;
  std::string minimum_macos_version;
  std::string minimum_ios_version;
};

// A window declared by configuration; this build declares none (the main window is made by code).
struct DeclaredWindow {
  std::string label;
};

struct ShellConfig {
  std::optional<std::string> product_name;
  std::optional<std::string> version;
  std::string identifier;
  std::vector<DeclaredWindow> windows;
  SecurityConfig security;
  std::optional<url::Url> dev_url;
  std::optional<std::string> frontend_dist;
  BundleConfig bundle;
  std::map<std::string, nlohmann::json, std::less<>> plugins;

  // The settings of one plugin, or nothing (the plugin then runs on its defaults).
  [[nodiscard]] const nlohmann::json* plugin_settings(std::string_view plugin) const {
    const auto entry = plugins.find(plugin);
    return entry == plugins.end() ? nullptr : &entry->second;
  }
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string_view authors;
  std::string_view description;
  std::string_view short_name;
};

struct ShellContext {
  ShellConfig config;
  PackageInfo package_info;
  platform::RgbaImage default_window_icon;
  std::shared_ptr<const AssetStore> assets;          // filled once the embedded bundle exists
  std::shared_ptr<const PermissionSet> permissions;  // filled once the permission set exists
};

}  // namespace larkmoor
