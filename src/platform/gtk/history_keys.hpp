// Back and forward through a window's pages, as in a browser: Alt+Left and Alt+Right, and the mouse's back
// and forward buttons. The window has no toolbar; without these a page that the engine could not show (its
// own error page, which has no link) would leave the user nowhere to go.
#pragma once

#include <webkit2/webkit2.h>

namespace larkmoor::platform::gtk {

// Goes back or forward in `view`'s history on those keys and buttons, after its page saw them and did not
// keep them (preventDefault). Nothing happens where there is no page to go to.
//
// The engine hands neither back to the view when the page leaves them alone, unlike the keys that zoom and
// the menu bar's shortcuts wait for: WebKitGTK 2.50 counts an arrow key as used by its own scrolling, and a
// button press as the page's (measured). A script of the shell's own, in a world the page cannot reach, tells
// instead whether the page kept each press. It acts only on a press the view itself received from the user;
// a press whose answer never comes (a document without scripts) is forgotten at the next page.
//
// Call before `view` loads anything; connects to the view and its user content manager for their lifetime.
// Main thread.
void navigate_history_on_keys_and_buttons(WebKitWebView* view);

}  // namespace larkmoor::platform::gtk
