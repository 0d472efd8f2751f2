#include "assets/utf8_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace larkmoor {
namespace {

TEST(WithReplacementCharacters, KeepsValidUtf8AndReplacesEachInvalidSequence) {
  struct Case {
    std::string_view name;
    std::string bytes;
    bool valid;
    std::string text;
  };
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  const Case cases[] = {
      {"empty", "", true, ""},
      {"ASCII", "<p>hello</p>", true, "<p>hello</p>"},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E", true,
       "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E"},
      {"highest scalar values", "\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF", true,
       "\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF"},
      {"Latin-1 byte", "caf\xE9!", false, "caf" + r + "!"},
      {"lone continuation byte", "a\x80z", false, "a" + r + "z"},
      {"bytes that never start a sequence", "\xC0\xC1\xF5\xFF", false, r + r + r + r},
      {"overlong two bytes", "\xC0\x80", false, r + r},
      {"overlong three bytes", "\xE0\x80\x80", false, r + r + r},
      {"surrogate", "\xED\xA0\x80", false, r + r + r},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, r + r + r + r},
      {"truncated at the end", "ok\xE2\x82", false, "ok" + r},
      {"truncated before ASCII", "\xF0\x9D\x84z", false, r + "z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.name;
    EXPECT_EQ(with_replacement_characters(c.bytes), c.text) << c.name;
  }
}

}  // namespace
}  // namespace larkmoor
