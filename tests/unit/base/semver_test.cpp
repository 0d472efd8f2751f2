/*
 * Exercises version parsing, printing and ordering: valid texts must print back unchanged,
 * malformed ones must give no value, and a list in rising precedence must compare as less at each
 * neighbouring pair.
 */
#include "base/semver.hpp"

#include <gtest/gtest.h>

namespace larkmoor {
namespace {

TEST(SemVer, ParsesAndPrintsValidVersions) {
  for (const char* text :
       {"0.1.0", "1.2.3", "10.20.30", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7", "1.0.0-x.7.z.92",
        "1.0.0+20130313144700", "1.0.0-beta+exp.sha.5114f85", "18446744073709551615.0.0"}) {
    // The last text has 2^64 - 1 as its major number, the largest a 64-bit field holds; the
    // refused table has the number one above it.
    const auto version = parse_semver(text);
    ASSERT_TRUE(version.has_value()) << text;
    EXPECT_EQ(version->to_string(), text);
  }
  const auto version = parse_semver("0.1.0");
  EXPECT_EQ(version->major, 0u);
  EXPECT_EQ(version->minor, 1u);
  EXPECT_EQ(version->patch, 0u);
}

TEST(SemVer, RefusesMalformedVersions) {
  for (const char* text :
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "v1.2.3", " 1.2.3", "1.2.3-", "1.2.3+", "1.2.3-01",
        "1.2.3-a..b", "1.2.-3", "1.2.3-a_b", "a.b.c", "18446744073709551616.0.0"}) {
    EXPECT_FALSE(parse_semver(text).has_value()) << text;
  }
}

TEST(SemVer, OrdersByPrecedence) {
  const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                             "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                             "1.0.0-rc.1",  "1.0.0",         "1.0.1",
                             "1.1.0",       "2.0.0"};
  // Neighbours are enough if the order is transitive. "beta.2" before "beta.11" needs numeric
  // identifiers compared as numbers, not as text.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_LT(*parse_semver(ascending[i]), *parse_semver(ascending[i + 1]))
        << ascending[i] << " < " << ascending[i + 1];
  }
  // Build metadata takes no part in equality.
  EXPECT_EQ(*parse_semver("1.0.0+a"), *parse_semver("1.0.0+b"));
}

}  // namespace
}  // namespace larkmoor
