#include "assets/nonce.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "fixture_store.hpp"

namespace larkmoor {
namespace {

using ::testing::ElementsAre;

EntropySource fixed_bytes(std::array<std::uint8_t, 8> bytes) {
  return [bytes](std::span<std::byte> out) -> Result<> {
    for (std::size_t index = 0; index < out.size(); ++index) {
      out[index] = static_cast<std::byte>(bytes[index % bytes.size()]);
    }
    return {};
  };
}

TEST(MakeNonce, IsTheDecimalTextOfEightLittleEndianBytes) {
  struct Case {
    std::array<std::uint8_t, 8> bytes;
    std::string_view nonce;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, "0"},
      {{1, 0, 0, 0, 0, 0, 0, 0}, "1"},
      {{0, 1, 0, 0, 0, 0, 0, 0}, "256"},
      {{0, 0, 0, 0, 0, 0, 0, 1}, "72057594037927936"},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "18446744073709551615"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(make_nonce(fixed_bytes(c.bytes)), c.nonce);
  }
}

TEST(ReplaceWithNonces, ReplacesEveryTokenFromLeftToRight) {
  struct Case {
    std::string text;
    std::string replaced;
    std::vector<std::string> nonces;
  };
  const Case cases[] = {
      {"no tokens here", "no tokens here", {}},
      {"<style nonce=\"TOKEN\">", "<style nonce=\"1\">", {"1"}},
      {"TOKENTOKEN TOKEN", "12 3", {"1", "2", "3"}},
      {"TOKE TOKENN", "TOKE 1N", {"1"}},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    testing::CountingEntropy entropy;
    const auto nonces = replace_with_nonces(text, "TOKEN", entropy);
    ASSERT_TRUE(nonces.has_value());
    EXPECT_EQ(*nonces, c.nonces) << c.text;
    EXPECT_EQ(text, c.replaced);
  }
}

TEST(ReplaceWithNonces, LeavesTheTextAloneWhenTheEntropySourceFails) {
  int calls = 0;
  const EntropySource fails_second_time = [&calls](std::span<std::byte> out) -> Result<> {
    if (++calls == 2) {
      return fail(ErrorCode::kUnavailable, "no entropy");
    }
    std::ranges::fill(out, std::byte{7});
    return {};
  };
  std::string text = "TOKEN and TOKEN";
  const auto nonces = replace_with_nonces(text, "TOKEN", fails_second_time);
  ASSERT_FALSE(nonces.has_value());
  EXPECT_EQ(nonces.error().message, "no entropy");
  EXPECT_EQ(text, "TOKEN and TOKEN");
}

}  // namespace
}  // namespace larkmoor
