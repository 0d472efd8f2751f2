// The shell's own words in the user's language. Texts the shell adds are written in English in the code and
// looked up in the "larkmoor" catalog; an English text with no translation, or no catalog at all, comes back
// as it was written. The texts the shell shares with the product (tray and menu labels, bridge messages) are
// fixed and never go through here.
//
// A text that holds values names them as "{placeholders}" and is never assembled from pieces, so that a
// translation can put them where its language wants them:
//
//   fill(tr("{name} was saved in {folder}."), {{"name", name}, {"folder", folder}})
//
// po/README.md says how the catalogs are refreshed after texts change.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace larkmoor {

inline constexpr const char* kTextDomain = "larkmoor";

// Marks `english` for the catalog and returns its translation, valid for the life of the process.
[[nodiscard]] const char* tr(const char* english);

// Marks `english` for the catalog without looking it up, for tables of texts that tr() translates later.
[[nodiscard]] constexpr const char* tr_noop(const char* english) {
  return english;
}

// Picks the singular or plural form the user's language uses for `count`.
[[nodiscard]] const char* tr_plural(const char* singular, const char* plural, unsigned long count);

// `text` with every "{name}" of `values` replaced by its value, in one pass: a value is never searched for
// placeholders itself (it may be a file name or a host). Braces that name no value stay as they are.
[[nodiscard]] std::string fill(std::string_view text,
                               std::initializer_list<std::pair<std::string_view, std::string_view>> values);

}  // namespace larkmoor
