// A question to the user about a window's page, in a dialog of that window: two buttons, the safe one the
// default, never modal (the rest of the desktop and the window's menus stay usable).
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "platform/platform.hpp"

namespace larkmoor::platform::gtk {

// `answered` runs once on the main thread: the button chosen, or kDismissed when the dialog was closed or
// destroyed (withdrawn, or gone with its window). Returns the dialog, which GTK owns until its "destroy".
GtkWidget* ask_in_dialog(GtkWindow* parent, const UserPrompt& prompt,
                         std::function<void(PromptAnswer)> answered);

}  // namespace larkmoor::platform::gtk
