// The permission model page commands are held to: the catalogue of every plugin's permissions, the
// capabilities that grant some of them to windows, and the resolved set that decides each request.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace larkmoor::acl {

using ScopeEntries = std::vector<nlohmann::json>;

struct Permission {
  std::string identifier;  // unique within its plugin: "allow-listen"
  std::vector<std::string> commands_allowed;
  std::vector<std::string> commands_denied;
  std::optional<ScopeEntries> scope_allow;
  std::optional<ScopeEntries> scope_deny;
};

struct DefaultPermissionSet {
  std::string identifier = "default";
  std::string description;
  std::vector<std::string>
      permissions;  // local identifiers, or "<plugin key>:<identifier>" of another plugin
};

struct PermissionManifest {
  std::map<std::string, Permission> permissions;  // by identifier
  std::optional<DefaultPermissionSet> default_set;
};

// All manifests by plugin key ("core", "core:window", "notification", ...).
using Catalogue = std::map<std::string, PermissionManifest>;

// A permission as a capability names it, with an optional scope of its own.
struct CapabilityPermission {
  std::string identifier;  // "<plugin key>:<identifier>": "core:window:allow-show", "notification:default"
  std::optional<ScopeEntries> allow;
  std::optional<ScopeEntries> deny;
};

struct Capability {
  std::string identifier;
  bool local = true;                     // grants to pages served by the shell's own schemes
  std::vector<std::string> remote_urls;  // URL patterns of remote pages it grants to
  std::vector<std::string> windows;      // label patterns
  std::vector<std::string> webviews;     // label patterns
  std::vector<CapabilityPermission> permissions;
};

// Which callers a grant covers: local pages, or remote pages whose URL the pattern accepts.
struct GrantContext {
  bool local = true;
  std::string remote_url_pattern;  // only for remote grants
  friend bool operator==(const GrantContext&, const GrantContext&) = default;
};

struct CommandGrant {
  GrantContext context;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::optional<std::uint64_t> scope_id;
  friend bool operator==(const CommandGrant&, const CommandGrant&) = default;
};

struct CommandScope {
  ScopeEntries allow;
  ScopeEntries deny;
};

struct ResolvedPermissionSet {
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed;  // by full command name
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denied;
  std::map<std::uint64_t, CommandScope> command_scopes;
  std::map<std::string, CommandScope, std::less<>> global_scopes;  // by plugin key
};

// "core:window" -> "plugin:window|", "opener" -> "plugin:opener|".
[[nodiscard]] std::string command_prefix(std::string_view plugin_key);

}  // namespace larkmoor::acl
