// The catalogue of every permission the plugins define, generated from their command lists.
#pragma once

#include "bridge/acl/permissions.hpp"

namespace larkmoor::acl {

// For each command C of a plugin: "allow-C" granting [C] and "deny-C" denying [C], with "_" written "-";
// plus the opener's scope-only "allow-default-urls". "core" holds only its default set.
[[nodiscard]] Catalogue build_catalogue();

// The one capability this build is made of, "default": local pages of the window "main".
[[nodiscard]] Capability default_capability();

}  // namespace larkmoor::acl
