/*
 * Checks Z85 encoding and decoding, where four bytes become five characters, on a known vector,
 * boundary groups, bad input and a round trip of all byte values; a failed conversion is nullopt.
 */
#include "base/z85.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>

namespace larkmoor {
namespace {

std::vector<std::byte> bytes(std::initializer_list<int> values) {
  std::vector<std::byte> out;
  for (int v : values) {
    out.push_back(static_cast<std::byte>(v));
  }
  return out;
}

TEST(Z85, EncodesTheRfc32TestVector) {
  EXPECT_EQ(z85_encode(bytes({0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B})), "HelloWorld");
}

TEST(Z85, EncodesBoundaryGroups) {
  EXPECT_EQ(z85_encode(bytes({0, 0, 0, 0})), "00000");
  // The largest group, 2^32 - 1. The decoder test below refuses the text one higher.
  EXPECT_EQ(z85_encode(bytes({0xff, 0xff, 0xff, 0xff})), "%nSc0");
  EXPECT_EQ(z85_encode({}), "");
}

TEST(Z85, RefusesLengthsThatAreNotGroupMultiples) {
  EXPECT_EQ(z85_encode(bytes({1, 2, 3})), std::nullopt);
  EXPECT_EQ(z85_decode("Hell"), std::nullopt);
  EXPECT_EQ(z85_decode("Hell\""), std::nullopt);  // '"' is not in the alphabet
  EXPECT_EQ(z85_decode("%nSc1"), std::nullopt);   // one past 2^32 - 1
}

TEST(Z85, DecodeInvertsEncode) {
  // 256 is a multiple of 4, so the encoder accepts the length.
  std::vector<std::byte> all;
  for (int i = 0; i < 256; ++i) {
    all.push_back(static_cast<std::byte>(i));
  }
  const auto text = z85_encode(all);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(z85_decode(*text), all);
  EXPECT_EQ(z85_decode("HelloWorld"), bytes({0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B}));
}

}  // namespace
}  // namespace larkmoor
