// Page zoom from the keyboard and the wheel, as in a browser: Ctrl+plus (also Ctrl+equal and the keypad's
// plus), Ctrl+minus, Ctrl+0 and Ctrl+scroll.
#pragma once

#include <webkit2/webkit2.h>

namespace larkmoor::platform::gtk {

// Zooms `view` in the browser's steps on the keys and wheel turns that its page leaves alone: the page sees
// each first and may keep it (preventDefault). The level belongs to the view, so to its window, for as long
// as it lives. Connects to the view's signals for its lifetime; main thread.
void zoom_on_keys_and_wheel(WebKitWebView* view);

}  // namespace larkmoor::platform::gtk
