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

}  // namespace
}  // namespace larkmoor::platform
