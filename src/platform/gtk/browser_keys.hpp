// The browser's keys that a window without a toolbar still answers: F5 and Ctrl+R reload, Shift+F5, Ctrl+F5
// and Ctrl+Shift+R reload past the cache, Escape stops a load, Ctrl+F finds in the page. None of them is a
// menu entry's shortcut.
#pragma once

#include <webkit2/webkit2.h>

namespace larkmoor::platform::gtk {

// Acts on those keys in `view` once its page has seen them and left them alone (no preventDefault): the
// engine hands such a press back to the view, the same way zoom_on_keys_and_wheel and the window's shortcuts
// get theirs (see give_web_views_first_key_press). Escape is passed on while nothing loads; Ctrl+F opens the
// view's find bar (add_find_bar). Connects to the view's signals for its lifetime; main thread.
void answer_browser_keys(WebKitWebView* view);

}  // namespace larkmoor::platform::gtk
