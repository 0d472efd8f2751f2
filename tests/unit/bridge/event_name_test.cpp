#include "bridge/events/event_name.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace larkmoor {
namespace {

struct NameCase {
  std::string name;
  bool valid;
};

const NameCase kNames[] = {
    {"", true},
    {"shell://window-created", true},
    {"a/b:c_d-e", true},
    {"\xC3\x9Cn\xC3\xAF\x63\xC3\xB6\x64\xC3\xA9_\xE5\x90\x8D\xE5\x89\x8D_\xD9\xA3", true},  // Ünïcödé_名前_٣
    {"x\xC2\xB2", true},                 // x², a superscript digit (other number)
    {"\xC2\xBD", true},                  // ½, a vulgar fraction (other number)
    {"\xE2\x91\xA0", true},              // ①, a circled digit (other number)
    {"\xE2\x85\xAB", true},              // Ⅻ, a Roman numeral (letter number)
    {"\xE0\xA4\xB9\xE0\xA4\xBF", true},  // हि, a vowel sign that spells (alphabetic mark)
    {"a b", false},
    {"a.b", false},
    {"it's", false},
    {"a\\b", false},
    {"x\"y", false},
    {"e\xCC\x81", false},         // a combining accent is a mark, not a letter
    {"\xF0\x9F\x98\x80", false},  // 😀
    {"a\xFF", false},             // not UTF-8
};

TEST(EventName, LettersAndNumbersOfAnyScriptAndFourMarksPass) {
  for (const NameCase& c : kNames) {
    EXPECT_EQ(is_valid_event_name(c.name), c.valid) << c.name;
  }
}

// The rule is Unicode's, not the C library's: no locale of the process changes it.
TEST(EventName, TheProcessLocaleChangesNothing) {
  for (const char* locale : {"C", "C.UTF-8", "POSIX"}) {
    if (std::setlocale(LC_ALL, locale) == nullptr) {
      continue;
    }
    for (const NameCase& c : kNames) {
      EXPECT_EQ(is_valid_event_name(c.name), c.valid) << c.name << " in " << locale;
    }
  }
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace larkmoor
