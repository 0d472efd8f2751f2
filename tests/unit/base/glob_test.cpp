#include "base/glob.hpp"

#include <gtest/gtest.h>

#include <string>

namespace larkmoor {
namespace {

TEST(GlobMatch, Table) {
  struct Case {
    std::string pattern;
    std::string text;
    bool matches;
  };
  const Case cases[] = {
      // Literals match only the identical text: a window label that merely begins with "main" is not main.
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "mai", false},
      {"main", "Main", false},
      {"main", "", false},
      {"", "", true},
      {"", "a", false},
      // "*": any run, the empty one included.
      {"*", "", true},
      {"*", "anything", true},
      {"main*", "main", true},
      {"main*", "main2", true},
      {"*main", "my-main", true},
      {"*main", "main2", false},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      {"a*b", "abab", true},
      {"a*b", "abba", false},
      {"**", "x", true},
      {"https://*", "https://example.com/a", true},
      {"https://*", "http://example.com/", false},
      // "?": exactly one character.
      {"?", "a", true},
      {"?", "", false},
      {"?", "ab", false},
      {"m?in", "main", true},
      {"m?in", "min", false},
      {"*?", "", false},
      {"*?", "a", true},
      // Bracket sets, ranges and negation.
      {"[a-z]", "q", true},
      {"[a-z]", "Q", false},
      {"[a-z]", "-", false},
      {"[abc]x", "bx", true},
      {"[abc]x", "dx", false},
      {"[!a]", "b", true},
      {"[!a]", "a", false},
      {"[^a]", "a", false},
      {"[!a]", "", false},
      {"[a-]", "-", true},
      {"[]a]", "]", true},
      {"[]a]", "a", true},
      {"[!]]", "]", false},
      {"[!]]", "x", true},
      {"window-[0-9]", "window-7", true},
      {"window-[0-9]", "window-x", false},
      {"*[0-9]", "main2", true},
      // An unclosed bracket is a literal "[".
      {"[a", "[a", true},
      {"[a", "a", false},
      // A backslash takes the next character literally, inside brackets too.
      {"\\*", "*", true},
      {"\\*", "x", false},
      {"\\?", "?", true},
      {"\\?", "a", false},
      {"a\\[b]", "a[b]", true},
      {"\\\\", "\\", true},
      {"[\\]]", "]", true},
      {"[\\]]", "\\", false},
      {"a\\", "a\\", true},
      {"*\\*", "abc*", true},
      {"*\\*", "abc", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("pattern \"" + c.pattern + "\" text \"" + c.text + "\"");
    EXPECT_EQ(glob_match(c.pattern, c.text), c.matches);
  }
}

// Naive backtracking takes time exponential in the number of stars on such input; the test then never
// finishes and CTest's timeout reports it.
TEST(GlobMatch, ManyStarsAgainstALongNearMissFinish) {
  const std::string text(20000, 'a');
  EXPECT_FALSE(glob_match("a*a*a*a*a*a*a*a*a*a*b", text));
  EXPECT_TRUE(glob_match("a*a*a*a*a*a*a*a*a*a*a", text));
  EXPECT_FALSE(glob_match("*?*?*?*?*?*?*?*?*?*?b", text));
  EXPECT_FALSE(glob_match("*[a]*[a]*[a]*[a]*[a]*[!a]", text));
}

}  // namespace
}  // namespace larkmoor
