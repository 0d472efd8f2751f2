#include "base/base64.hpp"

#include <gtest/gtest.h>

namespace larkmoor {
namespace {

TEST(Base64, DecodesCanonicalText) {
  const std::pair<const char*, std::string> cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYmFy", "foobar"},
      {"+/+/", "\xfb\xff\xbf"},
      {"AAECAw==", std::string("\0\1\2\3", 4)},
  };
  for (const auto& [text, bytes] : cases) {
    const auto decoded = decode_base64(text);
    ASSERT_TRUE(decoded.has_value()) << text << ": " << decoded.error();
    EXPECT_EQ(*decoded, bytes) << text;
  }
}

TEST(Base64, RefusesAnythingElseSayingWhatAndWhere) {
  const std::pair<const char*, const char*> cases[] = {
      {"placeholder: not a key", "Invalid symbol 58, offset 11."},
      {"Zm9v\n", "Invalid symbol 10, offset 4."},
      {" Zm9v", "Invalid symbol 32, offset 0."},
      {"Zm-v", "Invalid symbol 45, offset 2."},
      {"=Zm9", "Invalid symbol 61, offset 0."},
      {"Zm9v====", "Invalid symbol 61, offset 4."},
      {"Zg==Zm9v", "Invalid symbol 61, offset 2."},
      {"Zm9vY", "Invalid input length: 5"},
      {"Zm9vY===", "Invalid input length: 5"},
      {"Zg", "Invalid padding"},
      {"Zm8", "Invalid padding"},
      {"Zg=", "Invalid padding"},
      {"Zm8==", "Invalid padding"},
      {"Zh==", "Invalid last symbol 104, offset 1."},
      {"Zm9=", "Invalid last symbol 57, offset 2."},
  };
  for (const auto& [text, error] : cases) {
    const auto decoded = decode_base64(text);
    ASSERT_FALSE(decoded.has_value()) << text;
    EXPECT_EQ(decoded.error(), error) << text;
  }
}

}  // namespace
}  // namespace larkmoor
