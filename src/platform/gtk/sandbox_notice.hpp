// The bar above the web view that tells the user their pages run without the engine's sandbox, why, and how
// to have it. Standard error alone reaches nobody who started the shell from the desktop.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "platform/gtk/sandbox.hpp"

namespace larkmoor::platform::gtk {

// A new, floating GtkInfoBar (a warning with a close button) naming `problem`'s reason and fix; closing it
// destroys it. `application_name` is the product's display name. Main thread.
[[nodiscard]] GtkWidget* sandbox_notice(const SandboxProblem& problem, const std::string& application_name);

}  // namespace larkmoor::platform::gtk
