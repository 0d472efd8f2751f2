/*
 * Pins down the generated invoke key: its text form, its uniqueness, its exact comparison and its
 * emptying by a move. Generation can fail, so each test checks the result before it reveals or
 * matches the text.
 */
#include "bridge/invoke_key.hpp"

#include <gtest/gtest.h>

#include "base/z85.hpp"

namespace larkmoor {
namespace {

TEST(InvokeKey, IsTwentyCharactersOfTheZ85AlphabetEncodingSixteenBytes) {
  const auto key = InvokeKey::generate();
  ASSERT_TRUE(key.has_value());
  const std::string_view text = key->reveal();
  // Z85 writes four bytes as five characters, so sixteen bytes give 16 / 4 * 5 = 20.
  EXPECT_EQ(text.size(), 20u);
  EXPECT_EQ(text.find_first_not_of(kZ85Alphabet), std::string_view::npos) << text;
  const auto decoded = z85_decode(text);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->size(), 16u);
}

TEST(InvokeKey, TwoKeysDiffer) {
  const auto first = InvokeKey::generate();
  const auto second = InvokeKey::generate();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->reveal(), second->reveal());
}

TEST(InvokeKey, MatchesOnlyTheExactText) {
  const auto key = InvokeKey::generate();
  ASSERT_TRUE(key.has_value());
  const std::string text(key->reveal());
  EXPECT_TRUE(key->matches(text));
  EXPECT_FALSE(key->matches(""));
  EXPECT_FALSE(key->matches(text.substr(0, 19)));
  EXPECT_FALSE(key->matches(text + "x"));
  std::string altered = text;
  // Picks a different character whatever the key ends in: '0' becomes '1', anything else becomes
  // '0'.
  altered[19] = altered[19] == '0' ? '1' : '0';
  EXPECT_FALSE(key->matches(altered));
}

TEST(InvokeKey, MovedFromKeyHoldsNothing) {
  auto key = InvokeKey::generate();
  ASSERT_TRUE(key.has_value());
  // Copied before the move, because the moved-from key no longer holds the text.
  const std::string text(key->reveal());
  InvokeKey moved = std::move(*key);
  EXPECT_EQ(moved.reveal(), text);
  EXPECT_TRUE(key->reveal().empty());  // NOLINT(bugprone-use-after-move): checking the moved-from state
  EXPECT_FALSE(key->matches(text));
}

}  // namespace
}  // namespace larkmoor
