// Whether a request the engine attributes to no frame can be the top document's own. The engine asks for a
// clipboard read without naming the frame that reads, and any frame of a page may read once the user has
// clicked or typed in it; the top document's origin tells nothing then. While the engine waits for the
// answer, the page's process is stopped, so nothing can be asked of the page then: what is needed is kept
// here as it happens.
//
// The top document is taken to ask only while the user's last press of a key, a button or the screen reached
// the top document itself, and not a frame of it, while it had the focus with no frame of it focused, and the
// top document has not lost the focus since. An input that goes to a frame never reaches the top document;
// a frame that focuses the top window or blurs itself afterwards changes none of that. Nor does a press count
// in the 1.5 s after the focus came back from a frame: the frame ran its blur handlers inside the user's
// gesture that took its focus, and the engine lets timers started then carry that gesture on. What the top
// document sees is taken by a script in a world of its own, where the page's scripts cannot reach it, and
// told through a message handler of that world only. Before any input, and from each new document on until
// the next one, the answer is no.
#pragma once

#include <webkit2/webkit2.h>

namespace larkmoor::platform::gtk {

// Before `view`, made with `manager`, loads anything: starts following its user input and its top documents.
void follow_top_document_input(WebKitUserContentManager* manager, WebKitWebView* view);

// Whether a request made now is the top document's (see above).
[[nodiscard]] bool top_document_has_input(WebKitWebView* view);

}  // namespace larkmoor::platform::gtk
