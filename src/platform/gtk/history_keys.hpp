// Back and forward through a window's pages, as in a browser: Alt+Left and Alt+Right, and the mouse's back
// and forward buttons. The window has no toolbar; without these a page that the engine could not show (its
// own error page, which has no link) would leave the user nowhere to go.
#pragma once

#include <webkit2/webkit2.h>

namespace larkmoor::platform::gtk {

// Goes back or forward in `view`'s history on those keys and buttons, before its page sees them: WebKitGTK
// 2.50 never hands an Alt+arrow press back to the view (measured, on a page that prevents nothing), so the
// way zoom_on_keys_and_wheel leaves keys to the page first would leave these to nobody. Nothing happens where
// there is no page to go to. Connects to the view's signals for its lifetime; main thread.
void navigate_history_on_keys_and_buttons(WebKitWebView* view);

}  // namespace larkmoor::platform::gtk
