#include "platform/spelling_languages.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace larkmoor::platform {
namespace {

using ::testing::ElementsAreArray;

struct Case {
  std::vector<std::string_view> names;  // as g_get_language_names gives them
  std::vector<std::string> expected;
};

TEST(SpellingLanguages, FromLocaleNames) {
  const Case cases[] = {
      // LANG=en_US.UTF-8, as GLib expands it.
      {{"en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"}, {"en_US", "en"}},
      // LANG=C.UTF-8 LANGUAGE=en_US
      {{"en_US", "en", "C"}, {"en_US", "en"}},
      // A modifier, with and without a codeset.
      {{"de_DE.ISO-8859-15@euro", "de_DE@euro", "de_DE", "de", "C"}, {"de_DE", "de"}},
      // LANGUAGE with several languages keeps their order.
      {{"de_AT", "de", "fr", "C"}, {"de_AT", "de", "fr"}},
      {{"pt_BR", "pt", "en_GB", "en", "pt", "C"}, {"pt_BR", "pt", "en_GB", "en"}},
      // Three-letter languages and numeric regions.
      {{"ast_ES.UTF-8", "ast_ES", "ast", "es_419", "C"}, {"ast_ES", "ast", "es_419"}},
      // No language at all.
      {{"C", "C"}, {}},
      {{"POSIX", "C"}, {}},
      {{"C.UTF-8", "C", "C"}, {}},
      {{}, {}},
      // Not locale names: dropped, the rest kept.
      {{"", "e", "english", "en_USA", "en_U1", "en_12", "../../etc", "en US", "en_US_x", "sv_FI"}, {"sv_FI"}},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(spelling_languages(c.names), ElementsAreArray(c.expected))
        << ::testing::PrintToString(c.names);
  }
}

TEST(SpellingDictionaries, TheUsersOwnElseAnotherOfTheirLanguageElseWhatIsInstalled) {
  struct Choice {
    std::vector<std::string> wanted;  // as spelling_languages gives them
    std::vector<std::string> installed;
    std::vector<std::string> dictionaries;
    std::vector<std::string> missing;
  };
  const Choice cases[] = {
      // The user's own, with nothing to say.
      {{"en_US", "en"}, {"en_US"}, {"en_US"}, {}},
      {{"es_ES", "es"}, {"en_US", "es_ES"}, {"es_ES"}, {}},
      {{"es_ES", "es"}, {"es", "en_US"}, {"es"}, {}},
      // Spanish with only the English dictionary, as Debian's English alone gives it: English, and said.
      {{"es_ES", "es"}, {"en_US"}, {"en_US"}, {"es_ES"}},
      // Another region of the language: its usual one, else the first by name; the language alone first.
      {{"es_AR", "es"}, {"es_MX", "es_ES", "en_US"}, {"es_ES"}, {"es_AR"}},
      {{"es_AR", "es"}, {"es_MX", "es_CL"}, {"es_CL"}, {"es_AR"}},
      // The language alone is one of the user's own codes, as GLib lists them.
      {{"es_AR", "es"}, {"es_MX", "es"}, {"es"}, {}},
      {{"es_AR"}, {"es_MX", "es"}, {"es"}, {"es_AR"}},
      {{"en_GB", "en"}, {"en_AU", "en_US", "en_ZA"}, {"en_US"}, {"en_GB"}},
      {{"de_AT", "de"}, {"de_CH", "de_DE_frami", "de_DE"}, {"de_DE"}, {"de_AT"}},
      // Several languages keep their order; one without a dictionary is said, the others are used.
      {{"de_AT", "de", "fr"}, {"fr", "de_AT"}, {"de_AT", "fr"}, {}},
      {{"pt_BR", "pt", "en_GB", "en"}, {"en_GB"}, {"en_GB"}, {"pt_BR"}},
      {{"sv_FI", "sv", "de"}, {"de_DE", "nl"}, {"de_DE"}, {"sv_FI", "de"}},
      // None of the user's: English where it is installed, else the first by name.
      {{"ast_ES", "ast"}, {"fr_FR", "en_GB", "de_DE"}, {"en_GB"}, {"ast_ES"}},
      {{"ast_ES", "ast"}, {"fr_FR", "de_DE"}, {"de_DE"}, {"ast_ES"}},
      // Nothing installed: nothing to check with, and said.
      {{"es_ES", "es"}, {}, {}, {"es_ES"}},
      // No language (a "C" locale): off, as before, whatever is installed.
      {{}, {"en_US"}, {}, {}},
      {{}, {}, {}, {}},
  };
  for (const Choice& c : cases) {
    const SpellingChoice choice = choose_spelling_dictionaries(c.wanted, c.installed);
    EXPECT_THAT(choice.dictionaries, ElementsAreArray(c.dictionaries))
        << ::testing::PrintToString(c.wanted) << " with " << ::testing::PrintToString(c.installed);
    EXPECT_THAT(choice.missing, ElementsAreArray(c.missing))
        << ::testing::PrintToString(c.wanted) << " with " << ::testing::PrintToString(c.installed);
  }
}

}  // namespace
}  // namespace larkmoor::platform
