/*
 * Pins down a strict RFC 3339 timestamp reader and its writer with two tables. Accepted texts go
 * through the reader and back out through the writer, and the result must equal a canonical form;
 * refused texts must give an error and no value. A few direct checks look at the stored offset and
 * nanoseconds, which the round trip shows only as text.
 */
#include "base/rfc3339.hpp"

#include <gtest/gtest.h>

namespace larkmoor {
namespace {

TEST(Rfc3339, ReadsAndWritesCanonically) {
  const std::pair<const char*, const char*> cases[] = {
      {"2026-12-14T16:40:13Z", "2026-12-14T16:40:13Z"},
      {"2026-12-14t16:40:13z", "2026-12-14T16:40:13Z"},
      {"2026-12-14T16:40:13+00:00", "2026-12-14T16:40:13Z"},
      {"2026-12-14T16:40:13-00:00", "2026-12-14T16:40:13Z"},
      {"2026-12-14T16:40:13.250+01:30", "2026-12-14T16:40:13.25+01:30"},
      {"2026-12-14T16:40:13.000000001-08:00", "2026-12-14T16:40:13.000000001-08:00"},
      {"2026-12-14T16:40:13.0Z", "2026-12-14T16:40:13Z"},
      {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z"},
      {"2000-02-29T23:59:59Z", "2000-02-29T23:59:59Z"},
      {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z"},
  };
  for (const auto& [text, canonical] : cases) {
    const auto time = parse_rfc3339(text);
    ASSERT_TRUE(time.has_value()) << text << ": " << time.error().message;
    EXPECT_EQ(format_rfc3339(*time), canonical) << text;
  }
  // The sign covers the minutes as well as the hours: -(2 * 60 + 15) = -135.
  EXPECT_EQ(parse_rfc3339("2026-12-14T16:40:13.5-02:15")->offset_minutes, -135);
  // Fraction digits count from the left, so ".5" is 500,000,000 ns and not 5.
  EXPECT_EQ(parse_rfc3339("2026-12-14T16:40:13.5Z")->nanosecond, 500'000'000u);
}

TEST(Rfc3339, RefusesWhatIsNotOne) {
  const char* cases[] = {
      "",
      "2026-12-14",
      "2026-12-14 16:40:13Z",
      "2026-12-14T16:40:13",
      "2026-13-01T00:00:00Z",
      "2026-00-01T00:00:00Z",
      "2023-02-29T00:00:00Z",
      "1900-02-29T00:00:00Z",
      "2026-04-31T00:00:00Z",
      "2026-12-14T24:00:00Z",
      "2026-12-14T23:60:00Z",
      "2026-12-14T23:59:60Z",
      "2026-12-14T16:40:13.Z",
      "2026-12-14T16:40:13.1234567890Z",
      "2026-12-14T16:40:13+0100",
      "2026-12-14T16:40:13+24:00",
      "2026-12-14T16:40:13Z ",
      "26-12-14T16:40:13Z",
      "+2026-12-14T16:40:13Z",
  };
  for (const char* text : cases) {
    EXPECT_FALSE(parse_rfc3339(text).has_value()) << text;
  }
  // February's length decides here: 30 would be a valid day in most other months.
  EXPECT_EQ(parse_rfc3339("2026-02-30T00:00:00Z").error().message, "the day is missing or out of range");
}

}  // namespace
}  // namespace larkmoor
