#include "base/url/unicode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace larkmoor::url {
namespace {

struct DecodeCase {
  std::string_view bytes;
  std::u32string_view expected;
};

// The Encoding Standard's decoder replaces each maximal invalid subpart with one U+FFFD and then goes on
// with the byte that broke the sequence.
TEST(DecodeUtf8, ReplacesInvalidSequencesLikeTheEncodingStandard) {
  const DecodeCase cases[] = {
      {"a\xC3\xA9z", U"a\u00E9z"},
      {"\xF0\x9F\x92\xA9", U"\U0001F4A9"},
      {"\xEF\xBB\xBFx", U"\uFEFFx"},  // a byte order mark is kept
      {"a\xFF"
       "b",
       U"a\uFFFDb"},                                      // never a leading byte
      {"\xC0\x80", U"\uFFFD\uFFFD"},                      // overlong encodings are refused byte by byte
      {"\xE0\x80\x80", U"\uFFFD\uFFFD\uFFFD"},            // overlong three-byte form
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xF0\x9F\x92", U"\uFFFD"},                        // truncated at the end: one replacement
      {"\xF0\x9F\x92"
       "a",
       U"\uFFFDa"},                               // truncated before ASCII: the ASCII survives
      {"\xE2\x82\xE2\x82\xAC", U"\uFFFD\u20AC"},  // the breaking byte starts the next sequence
      {std::string_view("\0x", 2), std::u32string_view(U"\0x", 2)},
  };
  for (const DecodeCase& test : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(test.bytes)));
    EXPECT_EQ(decode_utf8(test.bytes), test.expected);
  }
}

TEST(EncodeUtf8, RoundTripsEveryEncodingLength) {
  const std::u32string text = U"a\u00E9\u20AC\U0001F4A9\U0010FFFF";
  const std::string encoded = encode_utf8(text);
  EXPECT_EQ(encoded, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x92\xA9\xF4\x8F\xBF\xBF");
  EXPECT_EQ(decode_utf8(encoded), text);
  EXPECT_EQ(code_point_length(encoded), text.size());
}

}  // namespace
}  // namespace larkmoor::url
