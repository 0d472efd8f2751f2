/*
 * Checks the asset store on hand-made contents: bodies come back only if they decompress to their
 * recorded size, keys match exactly, and script hashes are found per page. The store is filled
 * with Brotli bodies, some of them damaged on purpose, and then asked by key, where a bad body
 * looks the same as a missing one. The last test builds a store from a table of offsets into one
 * blob and checks that records outside it are left out.
 */
#include "assets/asset_store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/embedded_asset_table.hpp"
#include "brotli_compress.hpp"

namespace larkmoor {
namespace {

using ::testing::ElementsAre;

// Uses EXPECT because the fatal ASSERT macros need a function returning void. If compression fails
// the test is marked as failed and goes on with an empty body.
std::vector<std::uint8_t> compressed(std::string_view text) {
  auto bytes = assetgen::brotli_compress(text);
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or(std::vector<std::uint8_t>{});
}

// Takes its argument by value, as truncated() does, so the caller's intact bytes stay usable for
// the other cases.
std::vector<std::uint8_t> with_extra_byte(std::vector<std::uint8_t> bytes) {
  bytes.push_back(0);
  return bytes;
}

std::vector<std::uint8_t> truncated(std::vector<std::uint8_t> bytes) {
  bytes.resize(bytes.size() / 2);
  return bytes;
}

TEST(AssetStore, GivesBackEachBodyOnlyWhenItDecompressesToExactlyItsRecordedSize) {
  const std::string text = "User-agent: *\nDisallow: /app/\nDisallow: /owner-portal/\n";
  const std::vector<std::uint8_t> good = compressed(text);
  const std::vector<std::uint8_t> empty = compressed("");
  const std::vector<std::uint8_t> trailing = with_extra_byte(good);
  const std::vector<std::uint8_t> cut = truncated(good);
  const std::vector<std::uint8_t> garbage = {0x1B, 0xFF, 0x00, 0x12, 0x34, 0x56};
  struct Case {
    std::string_view key;
    std::span<const std::uint8_t> body;
    std::size_t size;
    std::optional<std::string> expected;
  };
  // A recorded size that is off by one in either direction is refused, as is a byte left over
  // after a complete stream. The two entries of size 0 differ: compressing an empty text still
  // yields a short valid stream, whereas no bytes at all is not a stream and gives nullopt.
  const Case cases[] = {
      {"/good.txt", good, text.size(), text},
      {"/empty.txt", empty, 0, ""},
      {"/recorded-too-small.txt", good, text.size() - 1, std::nullopt},
      {"/recorded-too-large.txt", good, text.size() + 1, std::nullopt},
      {"/trailing-byte.txt", trailing, text.size(), std::nullopt},
      {"/truncated.txt", cut, text.size(), std::nullopt},
      {"/garbage.txt", garbage, 6, std::nullopt},
      {"/no-bytes-at-all.txt", {}, 0, std::nullopt},
  };
  std::vector<StoredAsset> assets;
  for (const Case& c : cases) {
    assets.push_back({c.key, c.body, c.size});
  }
  const AssetStore store(AssetStoreContents{assets, {}, {}});
  for (const Case& c : cases) {
    EXPECT_EQ(store.get(c.key), c.expected) << c.key;
  }
}

TEST(AssetStore, KeysAreExactCaseSensitiveTexts) {
  const std::vector<std::uint8_t> body = compressed("x");
  // Listed out of order on purpose: keys() is expected in byte order, where "A" comes before "a".
  const StoredAsset assets[] = {{"/b/index.html", body, 1}, {"/a.js", body, 1}, {"/A.js", body, 1}};
  const AssetStore store(AssetStoreContents{assets, {}, {}});
  EXPECT_THAT(store.keys(), ElementsAre("/A.js", "/a.js", "/b/index.html"));
  // The store resolves no paths: "/b" does not find "/b/index.html" here, although a request for
  // such a path does get its index page from the protocol handler.
  for (std::string_view absent : {"/a.JS", "a.js", "/a.js/", "/b/", "/b", ""}) {
    EXPECT_FALSE(store.get(absent).has_value()) << absent;
  }
  EXPECT_EQ(store.get("/a.js"), "x");
}

TEST(AssetStore, PageHashesAreLookedUpByKeyAndEmptyForOtherKeys) {
  const HashSource global[] = {{HashSourceTarget::kScriptSrc, "'sha256-global'"}};
  const HashSource entry[] = {{HashSourceTarget::kScriptSrc, "'sha256-one'"},
                              {HashSourceTarget::kScriptSrc, "'sha256-two'"}};
  // A page recorded without hashes and an unknown page both give an empty list; only
  // has_page_entry tells them apart.
  const PageHashes pages[] = {{"/plain.html", {}}, {"/index.html", entry}};
  const AssetStore store(AssetStoreContents{{}, global, pages});

  ASSERT_EQ(store.global_hashes().size(), 1U);
  EXPECT_EQ(store.global_hashes()[0].text, "'sha256-global'");
  ASSERT_EQ(store.page_hashes("/index.html").size(), 2U);
  EXPECT_EQ(store.page_hashes("/index.html")[1].text, "'sha256-two'");
  EXPECT_TRUE(store.page_hashes("/plain.html").empty());
  EXPECT_TRUE(store.has_page_entry("/plain.html"));
  EXPECT_TRUE(store.page_hashes("/other.html").empty());
  EXPECT_FALSE(store.has_page_entry("/other.html"));
}

TEST(AssetStoreFromTable, LeavesOutRecordsThatReachPastTheBlob) {
  const std::vector<std::uint8_t> blob = compressed("entry");
  const std::size_t n = blob.size();
  // With a blob of n bytes, the second record would end at n + 1 and the third starts there, which
  // rules it out even with length 0. In the last, 1 plus the largest size_t wraps to 0, so a check
  // that only compares offset plus length with n would let it through. The valid first record must
  // survive its bad neighbours.
  const EmbeddedAssetRecord records[] = {
      {"/index.html", 0, n, 5},
      {"/past-the-end.html", 1, n, 5},
      {"/starts-after.html", n + 1, 0, 0},
      {"/wraps-around.html", 1, static_cast<std::size_t>(-1), 5},
  };
  const auto store = asset_store_from_table(EmbeddedAssetTable{blob, records, {}, {}});
  EXPECT_THAT(store->keys(), ElementsAre("/index.html"));
  EXPECT_EQ(store->get("/index.html"), "entry");
}

}  // namespace
}  // namespace larkmoor
