/*
 * Compares escape_html with the exact strings it must produce: & < > " and ' become entities,
 * while a NUL byte and broken UTF-8 pass through.
 */
#include "platform/html_escape.hpp"

#include <gtest/gtest.h>

#include <string>

namespace larkmoor::platform {
namespace {

TEST(EscapeHtml, ReplacesEveryCharacterThatCouldEndTextOrAnAttribute) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  // An ampersand is escaped even where it begins an entity, so escaping twice changes the text
  // twice. The NUL case passes its length, 8, or the string would end at "nul".
  const Case cases[] = {
      {"", ""},
      {"plain text, ümlauts and 日本", "plain text, ümlauts and 日本"},
      {"a & b", "a &amp; b"},
      {"&amp;", "&amp;amp;"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {R"(" onmouseover="x)", "&quot; onmouseover=&quot;x"},
      {"' onfocus='x", "&#39; onfocus=&#39;x"},
      {"https://h/?a=1&b=<2>#\"'", "https://h/?a=1&amp;b=&lt;2&gt;#&quot;&#39;"},
      {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
      {"\xff\xfe broken", "\xff\xfe broken"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escape_html(c.text), c.escaped) << c.text;
  }
}

}  // namespace
}  // namespace larkmoor::platform
