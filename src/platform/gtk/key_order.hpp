// Key presses meet a page before the menu bar's shortcuts.
#pragma once

#include <gtk/gtk.h>

namespace larkmoor::platform::gtk {

// GTK offers a key press to the window's accelerators before the focused widget; web pages expect to see
// Ctrl+Z or Ctrl+A first and to keep them with preventDefault(), as in a browser. While a web view has the
// focus this reverses the order: the page, then the accelerators and mnemonics, then the window's bindings.
void give_web_views_first_key_press(GtkWindow* window);

}  // namespace larkmoor::platform::gtk
