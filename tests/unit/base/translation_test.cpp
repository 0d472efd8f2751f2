/*
 * Checks that fill() puts values in place of the braces that name them, wherever a sentence has
 * them, and that tr() and tr_plural() hand back the English text when no catalog is bound.
 */
#include "base/translation.hpp"

#include <gtest/gtest.h>

#include <string>

namespace larkmoor {
namespace {

TEST(Fill, PutsEachValueWhereItsPlaceholderIs) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"{name} was saved in {folder}.", "report.pdf was saved in Downloads."},
      {"En {folder} se guardó {name}.", "En Downloads se guardó report.pdf."},
      {"{name}, {name} again", "report.pdf, report.pdf again"},
      {"no placeholders", "no placeholders"},
      {"", ""},
      // Braces that name no value, or never close, are text.
      {"{other} and {name}", "{other} and report.pdf"},
      {"{name", "{name"},
      {"{}{{name}}", "{}{report.pdf}"},
      {"}{folder}{", "}Downloads{"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fill(c.text, {{"name", "report.pdf"}, {"folder", "Downloads"}}), c.expected) << c.text;
  }
}

TEST(Fill, NeverLooksForPlaceholdersInAValue) {
  // Filling in two passes would find the "{folder}" that came in as a value and give "x and x".
  EXPECT_EQ(fill("{name} and {folder}", {{"name", "{folder}"}, {"folder", "x"}}), "{folder} and x");
}

TEST(Translation, AnEnglishTextWithoutACatalogComesBackAsWritten) {
  // The unit tests bind no catalog and run in the C locale.
  EXPECT_STREQ(tr("Allow"), "Allow");
  // Only the form is chosen by the number; "{count}" stays in the text.
  EXPECT_STREQ(tr_plural("{count} file", "{count} files", 1), "{count} file");
  EXPECT_STREQ(tr_plural("{count} file", "{count} files", 3), "{count} files");
}

}  // namespace
}  // namespace larkmoor
