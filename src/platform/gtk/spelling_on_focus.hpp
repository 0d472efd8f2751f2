// Spell checking set up the first time a text field of any page takes the focus, not at start: the
// dictionaries and the checker cost memory that a session without typing never needs.
#pragma once

#include <webkit2/webkit2.h>

namespace larkmoor::platform::gtk {

// Before the view made with `manager` loads anything: the first text field, text area or editable element
// focused in any frame of its pages turns on the spell checker of `context` in the user's languages
// (check_spelling_in_user_languages), once for the context.
void check_spelling_from_first_text_focus(WebKitUserContentManager* manager, WebKitWebContext* context);

}  // namespace larkmoor::platform::gtk
