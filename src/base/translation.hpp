// The shell's own words in the user's language. Texts the shell adds are written in English in the code and
// looked up in the "larkmoor" catalog; an English text with no translation, or no catalog at all, comes back
// as it was written. The texts the shell shares with the product (tray and menu labels, bridge messages) are
// fixed and never go through here.
#pragma once

namespace larkmoor {

inline constexpr const char* kTextDomain = "larkmoor";

// Marks `english` for the catalog and returns its translation, valid for the life of the process.
[[nodiscard]] const char* tr(const char* english);

// Picks the singular or plural form the user's language uses for `count`.
[[nodiscard]] const char* tr_plural(const char* singular, const char* plural, unsigned long count);

}  // namespace larkmoor
