// Reading the release manifest, choosing this installation's download and deciding whether it is an update.
#include "updater/release_manifest.hpp"

#include <gtest/gtest.h>

namespace larkmoor::updater {
namespace {

using nlohmann::json;

// Braces around pairs that start with a string make nlohmann::json build an object, not an array
// of arrays; the nested literals in the tests below rely on the same rule.
const json kEntry = {{"url", "https://example.com/a.tar.gz"}, {"signature", "c2ln"}};

// Expects text that parse_semver accepts, because the result is dereferenced without a check. Text
// under test for being malformed has to go through read_release_manifest instead, as "0.2" does
// below.
SemVer version(std::string_view text) {
  return *parse_semver(text);
}

// The dynamic form carries one download at the top level, the static form a `platforms` map. The
// first manifest also shows that repeated leading "v"s are dropped ("vv0.2.0" reads as 0.2.0) and
// that an unknown member, "other", is no error.
TEST(ReleaseManifest, ReadsBothForms) {
  const auto dynamic = read_release_manifest({{"version", "vv0.2.0"},
                                              {"notes", "Fixes"},
                                              {"pub_date", "2026-12-01T10:00:00.5+01:00"},
                                              {"url", "https://example.com/x.tar.gz"},
                                              {"signature", "c2ln"},
                                              {"other", 1}});
  // ASSERT rather than EXPECT: the lines below dereference the result, so the test has to stop
  // here if reading failed.
  ASSERT_TRUE(dynamic.has_value()) << dynamic.error();
  EXPECT_EQ(dynamic->version, version("0.2.0"));
  EXPECT_EQ(dynamic->notes, "Fixes");
  // Formatting gives back the text as it was read, with the fraction ".5" and the offset "+01:00"
  // kept rather than normalized to UTC.
  EXPECT_EQ(format_rfc3339(*dynamic->pub_date), "2026-12-01T10:00:00.5+01:00");
  // An empty `platforms` is what tells a dynamic manifest from a static one after reading.
  EXPECT_FALSE(dynamic->platforms.has_value());
  EXPECT_EQ(dynamic->download.url, "https://example.com/x.tar.gz");

  // Static form wins; the top-level pair is not even looked at.
  const auto fixed = read_release_manifest(
      {{"name", "1.0.0"}, {"platforms", {{"linux-x86_64", kEntry}}}, {"url", 5}, {"signature", false}});
  // The number and the boolean at the top level would be type errors if they were read, so success
  // shows they were skipped. The version is also accepted under "name" here.
  ASSERT_TRUE(fixed.has_value()) << fixed.error();
  EXPECT_EQ(fixed->version, version("1.0.0"));
  EXPECT_EQ(fixed->platforms->at("linux-x86_64").url, "https://example.com/a.tar.gz");
}

TEST(ReleaseManifest, SaysWhatIsWrong) {
  // The complaint depends on the form: a missing url has one message at the top level and another
  // inside a `platforms` entry. An incomplete entry fails the whole manifest at reading time,
  // before any platform is chosen.
  const std::pair<json, const char*> cases[] = {
      {{{"url", "https://x/"}, {"signature", "s"}}, "missing field `version`"},
      {{{"version", 2}, {"url", "https://x/"}, {"signature", "s"}},
       "invalid type: number, expected a string"},
      {{{"version", "0.2"}, {"url", "https://x/"}, {"signature", "s"}}, "invalid semantic version"},
      {{{"version", "0.2.0"}, {"signature", "s"}}, "the `url` field was not set on the updater response"},
      {{{"version", "0.2.0"}, {"url", "https://x/"}},
       "the `signature` field was not set on the updater response"},
      {{{"version", "0.2.0"}, {"url", "not a url"}, {"signature", "s"}}, "missing scheme"},
      {{{"version", "0.2.0"}, {"platforms", {{"k", {{"signature", "s"}}}}}}, "missing field `url`"},
      {{{"version", "0.2.0"}, {"platforms", {{"k", {{"url", "https://x/"}}}}}}, "missing field `signature`"},
      {{{"version", "0.2.0"}, {"platforms", json::array()}}, "invalid type: array, expected a map"},
      {json::array(), "invalid type: array, expected struct RemoteRelease"},
  };
  for (const auto& [value, error] : cases) {
    const auto manifest = read_release_manifest(value);
    ASSERT_FALSE(manifest.has_value()) << value.dump();
    EXPECT_EQ(manifest.error(), error) << value.dump();
  }
  // A `pub_date` that is present but unreadable fails the manifest rather than being dropped. Just
  // the prefix is compared, so the rest of the message may change freely.
  const auto bad_date = read_release_manifest(
      {{"version", "0.2.0"}, {"pub_date", "yesterday"}, {"url", "https://x/"}, {"signature", "s"}});
  ASSERT_FALSE(bad_date.has_value());
  EXPECT_TRUE(bad_date.error().starts_with("invalid value for `pub_date`: ")) << bad_date.error();
}

TEST(ReleaseManifest, ChoosesTheDownloadOfThisInstallation) {
  const json general = {{"url", "https://example.com/general"}, {"signature", "g"}};
  const json specific = {{"url", "https://example.com/specific"}, {"signature", "s"}};
  const auto both = read_release_manifest(
      {{"version", "0.2.0"}, {"platforms", {{"linux-x86_64", general}, {"linux-x86_64-app", specific}}}});
  const auto general_only =
      read_release_manifest({{"version", "0.2.0"}, {"platforms", {{"linux-x86_64", general}}}});
  const auto neither = read_release_manifest({{"version", "0.0.1"}, {"platforms", {{"x", general}}}});
  // The empty first member is the explicit target. Without one, the lookup keys are built from the
  // rest, first "linux-x86_64-app", then "linux-x86_64".
  const PlatformKeys keys{std::nullopt, "linux", "x86_64", "app"};

  // Both keys are in this manifest, so the result shows that the longer one is tried first.
  EXPECT_EQ(choose_download(*both, keys)->url, "https://example.com/specific");
  EXPECT_EQ(choose_download(*general_only, keys)->url, "https://example.com/general");
  // The message lists the keys in the order they were tried, so changing that order changes this
  // text too.
  EXPECT_EQ(choose_download(*neither, keys).error(),
            "None of the fallback platforms `[\"linux-x86_64-app\", \"linux-x86_64\"]` were found in the "
            "response `platforms` object");
  // An explicit target replaces the derived keys instead of going before them. `both` has entries
  // for this Linux installation, yet asking it for "x" fails with no fallback.
  PlatformKeys targeted = keys;
  targeted.target = "x";
  EXPECT_EQ(choose_download(*neither, targeted)->url, "https://example.com/general");
  EXPECT_EQ(choose_download(*both, targeted).error(),
            "the platform `x` was not found in the response `platforms` object");
}

TEST(ReleaseManifest, DecidesWhetherAVersionIsAnUpdate) {
  struct Case {
    const char* offered;
    bool allow_downgrades;
    bool offered_update;
  };
  // Every row is compared with an installed 0.1.0. A prerelease of that same version is older, so
  // 0.1.0-beta.1 is refused, while 0.1.1-alpha is newer and offered. With downgrades allowed any
  // different version counts, but the equal 0.1.0 still does not, which keeps an installation from
  // updating to itself over and over.
  const Case cases[] = {
      {"0.2.0", false, true},   {"0.1.0", false, false},      {"0.1.0-beta.1", false, false},
      {"0.1.0+2", false, true}, {"0.1.1-alpha", false, true}, {"0.0.9", false, false},
      {"0.0.9", true, true},    {"0.1.0", true, false},       {"0.1.0-rc.1", true, true},
      {"1.0.0", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(offers_update(version("0.1.0"), version(c.offered), c.allow_downgrades), c.offered_update)
        << c.offered << (c.allow_downgrades ? " (downgrades allowed)" : "");
  }
  // Build metadata takes part in the order here, although Semantic Versioning ignores it for
  // precedence. Numeric parts compare as numbers, so 2 is below 10, where a text comparison would
  // say the opposite; a numeric part ranks below one with letters, so "9" is no update over "a".
  EXPECT_TRUE(offers_update(version("0.1.0+1"), version("0.1.0+2"), false));
  EXPECT_TRUE(offers_update(version("0.1.0+2"), version("0.1.0+10"), false));
  EXPECT_FALSE(offers_update(version("0.1.0+a"), version("0.1.0+9"), false));
}

}  // namespace
}  // namespace larkmoor::updater
