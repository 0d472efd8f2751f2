// Spell checking in a page's text fields, in the languages of the user's locale.
#pragma once

#include <webkit2/webkit2.h>

namespace larkmoor::platform::gtk {

// Turns the engine's spell checker on for the languages of the user's locale (LANGUAGE, LC_ALL, LC_MESSAGES,
// LANG, as GLib reads them) with the dictionaries enchant finds (hunspell's on Debian): each language's own,
// else another region's of it, else, when none of them has one, whatever is installed. A language without its
// own dictionary is said in one line (g_message), with what is used instead. A locale that names no language
// ("C", "POSIX") leaves spell checking off. Misspelt words are underlined and the page's context menu offers
// corrections.
void check_spelling_in_user_languages(WebKitWebContext* context);

}  // namespace larkmoor::platform::gtk
