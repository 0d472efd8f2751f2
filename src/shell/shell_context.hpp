// The compiled-in values of the application context.
#pragma once

#include <functional>
#include <string>

#include "bridge/shell_context.hpp"

namespace larkmoor {

// The content security policy of pages served from the embedded bundle: seven directives, each name
// followed by its sources, joined by "; " with no trailing semicolon.
[[nodiscard]] std::string build_content_security_policy();

// Builds the whole context. Every value is a constant of the build; the two parses (development server
// URL, package version) cannot fail with them, and if they ever did the process stops.
[[nodiscard]] ShellContext make_shell_context();

// Builds the context with `make` on a thread of its own with an 8 MiB stack (the routine that carries the
// embedded asset table is large) and waits for it. Stops the process when the thread cannot be made (status
// 1) or when building fails, memory running out included (status 101).
[[nodiscard]] ShellContext construct_context(const std::function<ShellContext()>& make = make_shell_context);

}  // namespace larkmoor
