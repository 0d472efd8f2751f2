// The compiled-in values of the application context.
#pragma once

#include <string>

#include "bridge/shell_context.hpp"

namespace larkmoor {

// The content security policy of pages served from the embedded bundle: seven directives, each name
// followed by its sources, joined by "; " with no trailing semicolon.
[[nodiscard]] std::string build_content_security_policy();

// Builds the whole context. Every value is a constant of the build; the two parses (development server
// URL, package version) cannot fail with them, and if they ever did the process stops.
[[nodiscard]] ShellContext make_shell_context();

}  // namespace larkmoor
