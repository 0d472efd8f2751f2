// Finding text in a page, as browsers do with Ctrl+F: a search bar above the page, with the engine's find
// controller behind it. Typing finds (highlighting every match and counting them), Enter and Shift+Enter go
// to the next and the previous match, Escape or the bar's close button end the search and give the keyboard
// back to the page. The bar takes no room while it is closed.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace larkmoor::platform::gtk {

// Puts a closed find bar for `view` into `column`, right above `page`: the column's child that holds `view`
// (the view itself, or a container around it). The bar lives as long as the column; main thread.
void add_find_bar(GtkBox* column, GtkWidget* page, WebKitWebView* view);

// Opens `view`'s find bar with the keyboard in its entry and the text there selected, and finds that text
// again; false when `view` has no find bar.
bool open_find_bar(WebKitWebView* view);

}  // namespace larkmoor::platform::gtk
