// Activation tokens on their way to the display server: from a launch (its environment, or the platform data
// a later launch hands the running shell) or from the desktop portal, to the next window the shell raises.
#pragma once

#include <gtk/gtk.h>

#include "platform/activation_token.hpp"

namespace larkmoor::platform::gtk {

// A GtkApplication whose later launches also hand over XDG_ACTIVATION_TOKEN ("activation-token"); GTK 3
// passes on only DESKTOP_STARTUP_ID, which a Wayland launcher need not set. Transfer full.
[[nodiscard]] GtkApplication* new_application(const char* id, GApplicationFlags flags);

[[nodiscard]] LaunchTokens launch_tokens_from_environment();
// From a later launch's platform data; none for the process's own command line (null data).
[[nodiscard]] LaunchTokens launch_tokens_from(GVariant* platform_data);

// The next window raised on the default display is raised with the token that fits the display, if any;
// without one, raising asks the display server for a token of the shell's own, which a desktop that
// refuses it shows as the window asking for attention.
void use_activation_token(const LaunchTokens& tokens);

}  // namespace larkmoor::platform::gtk
