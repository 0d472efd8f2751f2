#include "base/url/punycode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace larkmoor::url {
namespace {

struct PunycodeCase {
  std::u32string_view unicode;
  std::string_view encoded;
};

// Samples from RFC 3492 section 7.1, and the labels the URL parser meets most.
constexpr PunycodeCase kCases[] = {
    {U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631\u0628\u064A"
     U"\u061F",
     "egbpdaj6bu4bxfgehfvwxn"},
    {U"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587", "ihqwcrb4cv8a8dqg056pqjye"},
    {U"3\u5E74B\u7D44\u91D1\u516B\u5148\u751F", "3B-ww4c5e180e575a65lsy2b"},
    {U"\u5B89\u5BA4\u5948\u7F8E\u6075-with-SUPER-MONKEYS", "-with-SUPER-MONKEYS-pc58ag80a8qai00g7n9n"},
    {U"\u305D\u306E\u30B9\u30D4\u30FC\u30C9\u3067", "d9juau41awczczp"},
    {U"-> $1.00 <-", "-> $1.00 <--"},
    {U"fa\u00DF", "fa-hia"},
    {U"\U0001F4A9", "ls8h"},
    {U"\U0010FFFF", "dn32g"},
    {U"ab", "ab-"},
    {U"", ""},
};

TEST(Punycode, EncodesAndDecodesTheReferenceSamples) {
  for (const PunycodeCase& test : kCases) {
    SCOPED_TRACE(std::string(test.encoded));
    EXPECT_EQ(punycode_encode(test.unicode), std::string(test.encoded));
    EXPECT_EQ(punycode_decode(test.encoded), std::u32string(test.unicode));
  }
}

TEST(Punycode, DecodingReadsDigitsCaseInsensitively) {
  EXPECT_EQ(punycode_decode("FA-HIA"), std::u32string(U"FA\u00DF"));
}

TEST(Punycode, DecodingRefusesMalformedInput) {
  const std::string_view cases[] = {
      "a-b!",          // not a digit
      "ida\xC3\xB1",   // non-ASCII after the delimiter
      "\xC3\xB1-ida",  // non-ASCII basic code point
      "9",             // a delta cut short
      "zzzzzz",        // a delta that never ends
      "99999999999",   // overflow
      "99999a",        // decodes to U+48A3C1, above U+10FFFF
      "ib9b",          // decodes to the surrogate U+D800
  };
  for (const std::string_view input : cases) {
    SCOPED_TRACE(std::string(input));
    EXPECT_EQ(punycode_decode(input), std::nullopt);
  }
}

}  // namespace
}  // namespace larkmoor::url
