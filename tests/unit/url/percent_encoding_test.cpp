/*
 * Checks percent-encoding from single code points up to parsed URLs. A table states for some code
 * points which encode sets hold them, and its columns are matched to the sets by position. Further
 * tests cover the string functions in both directions, with malformed UTF-8 and incomplete escapes
 * among the input. The last test goes through parse(), so it shows that the parser picks the
 * special-query set for an https URL.
 */
#include "base/url/percent_encoding.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "base/url/url.hpp"

namespace larkmoor::url {
namespace {

// The index here is the column in MembershipCase::membership. Moving or adding a set needs the
// same change in every row of kMembership.
constexpr std::array kSets = {
    PercentEncodeSet::C0Control, PercentEncodeSet::Fragment,
    PercentEncodeSet::Query,     PercentEncodeSet::SpecialQuery,
    PercentEncodeSet::Path,      PercentEncodeSet::Userinfo,
    PercentEncodeSet::Component, PercentEncodeSet::ApplicationXWwwFormUrlencoded,
};

struct MembershipCase {
  char32_t code_point;
  // One character per set in kSets order: 'x' if the code point is in the set, '.' if not.
  std::string_view membership;
};

// The code points on which the sets differ, plus the shared edges (C0 controls, DEL, non-ASCII).
constexpr MembershipCase kMembership[] = {
    {U'\x1F', "xxxxxxxx"}, {U' ', ".xxxxxxx"},    {U'!', ".......x"},      {U'"', ".xxxxxxx"},
    {U'#', "..xxxxxx"},    {U'$', "......xx"},    {U'%', "......xx"},      {U'&', "......xx"},
    {U'\'', "...x...x"},   {U'(', ".......x"},    {U')', ".......x"},      {U'*', "........"},
    {U'+', "......xx"},    {U',', "......xx"},    {U'-', "........"},      {U'.', "........"},
    {U'/', ".....xxx"},    {U'0', "........"},    {U':', ".....xxx"},      {U';', ".....xxx"},
    {U'<', ".xxxxxxx"},    {U'=', ".....xxx"},    {U'>', ".xxxxxxx"},      {U'?', "....xxxx"},
    {U'@', ".....xxx"},    {U'A', "........"},    {U'[', ".....xxx"},      {U'\\', ".....xxx"},
    {U']', ".....xxx"},    {U'^', "....xxxx"},    {U'_', "........"},      {U'`', ".x..xxxx"},
    {U'z', "........"},    {U'{', "....xxxx"},    {U'|', ".....xxx"},      {U'}', "....xxxx"},
    {U'~', ".......x"},    {U'\x7F', "xxxxxxxx"}, {U'\u00E9', "xxxxxxxx"},
};

TEST(PercentEncodeSet, ContainsExactlyTheCodePointsOfTheStandard) {
  for (const MembershipCase& test : kMembership) {
    for (std::size_t set = 0; set < kSets.size(); ++set) {
      SCOPED_TRACE(testing::Message()
                   << "U+" << std::hex << static_cast<unsigned>(test.code_point) << " set " << set);
      // For U'`' the row ".x..xxxx" expects false for C0Control, Query and SpecialQuery and true
      // for the other five sets.
      EXPECT_EQ(in_percent_encode_set(test.code_point, kSets[set]), test.membership[set] == 'x');
    }
  }
}

TEST(Utf8PercentEncode, EncodesEachUtf8ByteInUpperCaseHex) {
  EXPECT_EQ(utf8_percent_encode("Say what\u203D", PercentEncodeSet::Userinfo), "Say%20what%E2%80%BD");
  // The byte FF cannot occur in UTF-8, so it is read as U+FFFD first and gives three escapes, not
  // "%FF".
  EXPECT_EQ(utf8_percent_encode("a\xFF", PercentEncodeSet::C0Control), "a%EF%BF%BD");  // U+FFFD
  std::string output = "x";
  // This overload appends to its argument, so the "x" already there has to survive.
  utf8_percent_encode(U'\U0001F4A9', PercentEncodeSet::Fragment, output);
  EXPECT_EQ(output, "x%F0%9F%92%A9");
}

TEST(PercentDecode, DecodesOnlyPercentFollowedByTwoHexDigits) {
  // Decoding makes one pass: the '%' that "%25" yields is not read again together with what
  // follows it. "%00x" needs an explicit length, because a view made from the bare literal would
  // end at the NUL.
  const std::array<std::array<std::string_view, 2>, 6> cases = {{
      {"%25%s%1G", "%%s%1G"},
      {"%e2%82%AC", "\xE2\x82\xAC"},
      {"%4", "%4"},
      {"%", "%"},
      {"a%2", "a%2"},
      {"%00x", std::string_view("\0x", 2)},
  }};
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(std::string(input));
    EXPECT_EQ(percent_decode(input), expected);
  }
}

// The "utf-8" outputs of web-platform-tests url/resources/percent-encoding.json: the query of a special
// URL, as `new URL("https://doesnotmatter.invalid/?" + input).search` gives it.
TEST(PercentEncodeSet, SpecialQueryMatchesWebPlatformTestsUtf8Outputs) {
  const std::array<std::array<std::string_view, 2>, 7> cases = {{
      {"\u2020", "%E2%80%A0"},
      {"\x0E"
       "A",
       "%0EA"},
      {"\u203E\\", "%E2%80%BE\\"},
      {"\uE5E5", "%EE%97%A5"},
      {"\u2212", "%E2%88%92"},
      {"\u00A2", "%C2%A2"},
      {"\u00E1|", "%C3%A1|"},
  }};
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(std::string(expected));
    const auto parsed = parse("https://doesnotmatter.invalid/?" + std::string(input));
    // ASSERT leaves the test here, before a failed parse is dereferenced.
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->query(), expected);
  }
}

}  // namespace
}  // namespace larkmoor::url
