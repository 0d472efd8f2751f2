// The store compiled into the shell, checked against the bundle directory it was made from.
#include "assets/embedded_asset_store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "assets/app_protocol.hpp"
#include "assets/content_security_policy.hpp"
#include "bundle.hpp"
#include "hash_source.hpp"
#include "inline_scripts.hpp"

namespace larkmoor {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::string_view kOrigin = "https://larkmoor.example";
// script-src holds 'self' alone, so whatever follows it in an answer was added for that page.
// style-src has two sources, which makes an added nonce the third.
constexpr std::string_view kPolicy =
    "default-src 'self' shell:; script-src 'self'; style-src 'self' https://fonts.example; object-src 'none'";

AppProtocolConfig with_policy() {
  AppProtocolConfig config;
  config.content_security_policy = std::string(kPolicy);
  return config;
}

// The bundle is read once, on first use, and shared by the tests. A failed read is reported in the
// test that came first and leaves an empty list, over which loops would pass without checking
// anything; that is why tests also require at least one file or page.
const std::vector<assetgen::BundleFile>& dist_files() {
  static const std::vector<assetgen::BundleFile> files = [] {
    auto read = assetgen::read_bundle(LARKMOOR_DIST_DIR);
    EXPECT_TRUE(read.has_value()) << read.error().message;
    return read.value_or(std::vector<assetgen::BundleFile>{});
  }();
  return files;
}

// Copies the texts into strings so that the store's hashes can be compared with freshly computed
// ones.
std::vector<std::string> texts(std::span<const HashSource> hashes) {
  std::vector<std::string> result;
  for (const HashSource& hash : hashes) {
    result.emplace_back(hash.text);
  }
  return result;
}

// An answer without the header gives an empty policy, so a later search for a directive finds
// nothing and the calling test fails there.
ContentSecurityPolicy policy_of(const platform::SchemeResponse& response) {
  for (const auto& [name, value] : response.headers) {
    if (name == "Content-Security-Policy") {
      return ContentSecurityPolicy::parse(value);
    }
  }
  return {};
}

std::vector<std::string> script_src_of(const platform::SchemeResponse& response) {
  const ContentSecurityPolicy policy = policy_of(response);
  const CspDirective* directive = policy.find("script-src");
  // The sources are copied out while the local policy is still alive; a missing directive gives an
  // empty list.
  return directive == nullptr ? std::vector<std::string>{} : directive->sources;
}

TEST(EmbeddedAssetStore, HoldsEveryBundleFileByteForByte) {
  const auto store = embedded_asset_store();
  ASSERT_NE(store, nullptr);
  ASSERT_FALSE(dist_files().empty());
  std::vector<std::string_view> expected_keys;
  for (const assetgen::BundleFile& file : dist_files()) {
    expected_keys.push_back(file.key);
    const auto bytes = store->get(file.key);
    ASSERT_TRUE(bytes.has_value()) << file.key;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both contents in full when they
    // differ.
    EXPECT_TRUE(*bytes == file.bytes) << file.key << " differs";
  }
  // The order counts here as well: the store lists its keys in the order in which read_bundle()
  // returns the files.
  EXPECT_THAT(store->keys(), ElementsAreArray(expected_keys));
}

// Computes the hashes again from the files on disk with the generator's own functions, so a store
// built from an older bundle fails here.
TEST(EmbeddedAssetStore, HashesEveryScriptAssetAndEveryPagesInlineScripts) {
  const auto store = embedded_asset_store();
  std::vector<std::string> scripts;
  std::size_t pages = 0;
  for (const assetgen::BundleFile& file : dist_files()) {
    if (file.key.ends_with(".js")) {
      scripts.push_back(assetgen::sha256_hash_source(file.bytes));
    }
    if (file.key.ends_with(".html")) {
      ++pages;
      // Asked separately because an empty hash list alone would not show whether the store knows
      // the page.
      EXPECT_TRUE(store->has_page_entry(file.key)) << file.key;
      std::vector<std::string> inline_hashes;
      for (std::string_view text : assetgen::inline_script_texts(file.bytes)) {
        inline_hashes.push_back(assetgen::sha256_hash_source(text));
      }
      EXPECT_EQ(texts(store->page_hashes(file.key)), inline_hashes) << file.key;
    }
  }
  EXPECT_EQ(texts(store->global_hashes()), scripts);
  EXPECT_GT(pages, 0U);
  for (const HashSource& hash : store->global_hashes()) {
    EXPECT_EQ(hash.target, HashSourceTarget::kScriptSrc);
    // Eight characters for the opening quote and "sha256-", 44 for a 32-byte digest in base64 and
    // one for the closing quote.
    EXPECT_EQ(hash.text.size(), 53U);
  }
}

TEST(EmbeddedAssetStore, EntryPagesAdmitTheScriptAssetsAndTheirOwnThreeInlineScripts) {
  const auto store = embedded_asset_store();
  const AppProtocolConfig config = with_policy();
  for (std::string_view key : {"/index.html", "/larkmoor.html", "/pelto/index.html"}) {
    SCOPED_TRACE(key);
    ASSERT_EQ(store->page_hashes(key).size(), 3U);
    // The expected order is 'self' from the configured policy, then the hashes of the script
    // assets, then the page's own three.
    std::vector<std::string> expected = {"'self'"};
    for (const HashSource& hash : store->global_hashes()) {
      expected.emplace_back(hash.text);
    }
    for (const HashSource& hash : store->page_hashes(key)) {
      expected.emplace_back(hash.text);
    }
    const std::string url = "shell://localhost" + std::string(key);
    EXPECT_EQ(script_src_of(answer_app_protocol(*store, config, url, kOrigin)), expected);
  }
  // The first two pages carry the same inline scripts and the third does not, which shows that
  // hashes are kept per page.
  EXPECT_EQ(texts(store->page_hashes("/index.html")), texts(store->page_hashes("/larkmoor.html")));
  EXPECT_NE(texts(store->page_hashes("/index.html")), texts(store->page_hashes("/pelto/index.html")));
}

TEST(EmbeddedAssetStore, NoncedStylePagesGetAStyleNonceAndNoInlineScripts) {
  const auto store = embedded_asset_store();
  const AppProtocolConfig config = with_policy();
  std::size_t nonced_pages = 0;
  for (const assetgen::BundleFile& file : dist_files()) {
    // Checked for every file, not just for pages, before the others are skipped.
    EXPECT_THAT(file.bytes, ::testing::Not(HasSubstr(kScriptNonceToken))) << file.key;
    if (!file.key.ends_with(".html") || file.bytes.find(kStyleNonceToken) == std::string::npos) {
      continue;
    }
    SCOPED_TRACE(file.key);
    ++nonced_pages;
    EXPECT_TRUE(store->page_hashes(file.key).empty());
    const auto response = answer_app_protocol(*store, config, "shell://localhost" + file.key, kOrigin);
    const ContentSecurityPolicy policy = policy_of(response);
    const CspDirective* style = policy.find("style-src");
    ASSERT_NE(style, nullptr);
    // The two configured sources and the nonce after them.
    ASSERT_EQ(style->sources.size(), 3U);
    ASSERT_THAT(style->sources.back(), StartsWith("'nonce-"));
    const std::string& source = style->sources.back();
    // Cuts the bare nonce out of the source: "'nonce-" is seven characters and the closing quote
    // one more, so from "'nonce-abc'" with its 11 characters substr(7, 3) leaves "abc". The body
    // must carry that same value, or the browser would refuse the style.
    EXPECT_THAT(response.body, HasSubstr("nonce=\"" + source.substr(7, source.size() - 8) + "\""));
    // 'self' and the script assets' hashes, with nothing added for the page itself.
    EXPECT_EQ(script_src_of(response).size(), 1 + store->global_hashes().size());
  }
  EXPECT_GT(nonced_pages, 0U);
}

TEST(EmbeddedAssetStore, IsMadeOnceAndShared) {
  // Compares the pointers, not the contents, so two equal stores would not pass.
  EXPECT_EQ(embedded_asset_store(), embedded_asset_store());
}

}  // namespace
}  // namespace larkmoor
