/*
 * Flattens capabilities into lookup tables from command name to grants. For each permission a
 * capability names, the name is split into plugin and identifier, expanded through the catalogue
 * into concrete permissions, and written out once per command and context, with scopes stored
 * apart and referred to by id. The first bad name ends the whole run with an error, so a caller
 * never gets a half-filled result.
 */
#include "bridge/acl/resolve.hpp"

#include <utility>

namespace larkmoor::acl {
namespace {

// permission points into the catalogue, so it holds only while the catalogue lives unchanged.
// plugin_key is kept per entry because one name can expand into permissions of several plugins.
struct Expanded {
  std::string plugin_key;
  const Permission* permission;
};

struct QualifiedName {
  std::string plugin_key;
  std::string identifier;
};

// Splits at the last colon because plugin keys contain colons themselves:
// "core:window:allow-close" gives "core:window" and "allow-close". A name with no colon, or with
// nothing before or after it, is refused.
Result<QualifiedName> split_name(std::string_view name) {
  const std::size_t colon = name.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == name.size()) {
    return fail(ErrorCode::kInvalidArgument, "permission " + std::string(name) + " names no plugin");
  }
  return QualifiedName{std::string(name.substr(0, colon)), std::string(name.substr(colon + 1))};
}

// Default sets may name other plugins' sets ("core:default" names "core:window:default", ...); the depth
// guard only stops a catalogue that names itself in a cycle.
Result<> expand(const Catalogue& catalogue, const QualifiedName& name, std::vector<Expanded>& out,
                int depth = 0) {
  const auto unknown = [&] {
    return fail(ErrorCode::kNotFound, "permission " + name.plugin_key + ":" + name.identifier + " not found");
  };
  const auto manifest = catalogue.find(name.plugin_key);
  // The first call has depth 0, so nine nested levels pass and the tenth is reported as not found.
  if (manifest == catalogue.end() || depth > 8) {
    return unknown();
  }
  // A single permission is looked up before the default set, so it wins if both have the same
  // identifier.
  if (const auto permission = manifest->second.permissions.find(name.identifier);
      permission != manifest->second.permissions.end()) {
    out.push_back({name.plugin_key, &permission->second});
    return {};
  }
  const auto& default_set = manifest->second.default_set;
  if (!default_set || default_set->identifier != name.identifier) {
    return unknown();
  }
  for (const std::string& member : default_set->permissions) {
    // A member without a colon belongs to the plugin whose set is being expanded; one with a colon
    // carries its own plugin key.
    auto qualified = member.find(':') == std::string::npos
                         ? Result<QualifiedName>(QualifiedName{name.plugin_key, member})
                         : split_name(member);
    if (!qualified) {
      return std::unexpected(qualified.error());
    }
    if (auto expanded = expand(catalogue, *qualified, out, depth + 1); !expanded) {
      return expanded;
    }
  }
  return {};
}

// A capability that is neither local nor has remote patterns yields no contexts, and so no grants.
std::vector<GrantContext> contexts_of(const Capability& capability) {
  std::vector<GrantContext> contexts;
  if (capability.local) {
    contexts.push_back({true, {}});
  }
  for (const std::string& pattern : capability.remote_urls) {
    contexts.push_back({false, pattern});
  }
  return contexts;
}

ScopeEntries joined(const std::optional<ScopeEntries>& a, const std::optional<ScopeEntries>& b) {
  ScopeEntries entries = a.value_or(ScopeEntries{});
  if (b) {
    entries.insert(entries.end(), b->begin(), b->end());
  }
  return entries;
}

}  // namespace

Result<ResolvedPermissionSet> resolve_capabilities(const Catalogue& catalogue,
                                                   std::span<const Capability> capabilities) {
  ResolvedPermissionSet resolved;
  // Counts across all capabilities, so an id is never reused within one result.
  std::uint64_t last_scope_id = 0;
  for (const Capability& capability : capabilities) {
    const std::vector<GrantContext> contexts = contexts_of(capability);
    for (const CapabilityPermission& named : capability.permissions) {
      auto name = split_name(named.identifier);
      if (!name) {
        return std::unexpected(name.error());
      }
      std::vector<Expanded> permissions;
      if (auto expanded = expand(catalogue, *name, permissions); !expanded) {
        return std::unexpected(expanded.error());
      }
      for (const auto& [plugin_key, permission] : permissions) {
        // The inline scope is joined to each permission the name expands to, so on a default set
        // it applies to every member.
        CommandScope scope{joined(named.allow, permission->scope_allow),
                           joined(named.deny, permission->scope_deny)};
        const bool scoped = !scope.allow.empty() || !scope.deny.empty();
        const bool has_commands =
            !permission->commands_allowed.empty() || !permission->commands_denied.empty();
        std::optional<std::uint64_t> scope_id;
        if (scoped && has_commands) {
          scope_id = ++last_scope_id;
          resolved.command_scopes.emplace(*scope_id, std::move(scope));
        } else if (scoped) {
          // Global scopes of one plugin accumulate over all capabilities instead of replacing each
          // other.
          CommandScope& global = resolved.global_scopes[plugin_key];
          global.allow.insert(global.allow.end(), scope.allow.begin(), scope.allow.end());
          global.deny.insert(global.deny.end(), scope.deny.begin(), scope.deny.end());
        }
        const std::string prefix = command_prefix(plugin_key);
        for (const GrantContext& context : contexts) {
          // Two contexts and three allowed commands give six entries, all sharing one scope id.
          // The id stays empty when there is no scope or it went to the plugin's global scope.
          const CommandGrant grant{context, capability.windows, capability.webviews, scope_id};
          for (const std::string& command : permission->commands_allowed) {
            resolved.allowed[prefix + command].push_back(grant);
          }
          for (const std::string& command : permission->commands_denied) {
            resolved.denied[prefix + command].push_back(grant);
          }
        }
      }
    }
  }
  return resolved;
}

}  // namespace larkmoor::acl
