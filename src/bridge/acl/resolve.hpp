// Turns capabilities into the tables that decide requests.
#pragma once

#include <span>

#include "base/result.hpp"
#include "bridge/acl/permissions.hpp"

namespace larkmoor::acl {

// Expands every permission a capability names (default sets recursively) and records one grant per
// command and context. A permission with a scope (its own or the capability's inline one) gives its
// commands a fresh command-scope id, counted from 1; a scope on a permission without commands becomes a
// global scope of its plugin. Fails on a name the catalogue does not hold.
[[nodiscard]] Result<ResolvedPermissionSet> resolve_capabilities(const Catalogue& catalogue,
                                                                 std::span<const Capability> capabilities);

}  // namespace larkmoor::acl
