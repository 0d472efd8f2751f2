// How a running transfer reads: sizes in decimal units, the time left rounded up to whole units.
#include "base/progress_text.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace larkmoor {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

// The unit is chosen on the number as rounded to one decimal: 999'949 bytes are 999.949 kB and
// read "999.9 kB", while 999'950 would round to 1000.0 kB and so reads "1.0 MB". Terabytes have
// nothing above them here, so 9000.0 TB stays as it is.
TEST(ByteSizeText, PicksTheUnitThatKeepsTheNumberBelowAThousand) {
  const std::pair<std::uint64_t, std::string> cases[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {999, "999 bytes"},
      {1000, "1.0 kB"},
      {1500, "1.5 kB"},
      {999'949, "999.9 kB"},
      {999'950, "1.0 MB"},
      {12'345'678, "12.3 MB"},
      {3'200'000'000, "3.2 GB"},
      {7'000'000'000'000, "7.0 TB"},
      {9'000'000'000'000'000, "9000.0 TB"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(text, byte_size_text(bytes)) << bytes;
  }
}

// A started unit counts as a whole one, so 1001 ms reads as 2 seconds and 61 minutes as 2 hours.
// Zero still reads "1 second left".
TEST(TimeLeftText, RoundsUpToWholeUnits) {
  const std::pair<std::chrono::steady_clock::duration, std::string> cases[] = {
      {seconds(0), "1 second left"},    {milliseconds(200), "1 second left"},
      {seconds(1), "1 second left"},    {milliseconds(1001), "2 seconds left"},
      {seconds(59), "59 seconds left"}, {seconds(60), "1 minute left"},
      {seconds(61), "2 minutes left"},  {minutes(59), "59 minutes left"},
      {minutes(60), "1 hour left"},     {minutes(61), "2 hours left"},
  };
  for (const auto& [left, text] : cases) {
    EXPECT_EQ(text, time_left_text(left)) << std::chrono::duration<double>(left).count();
  }
}

TEST(TransferProgressText, SaysWhatIsKnown) {
  EXPECT_EQ("1.5 MB of 4.0 MB, 3 seconds left", transfer_progress_text(1'500'000, 4'000'000, seconds(3)));
  EXPECT_EQ("1.5 MB of 4.0 MB", transfer_progress_text(1'500'000, 4'000'000, std::nullopt));
  // A time without a total is left out, even though it was passed in.
  EXPECT_EQ("1.5 MB", transfer_progress_text(1'500'000, std::nullopt, seconds(3)));
  // More than the server announced: the total meant nothing.
  EXPECT_EQ("5.0 MB", transfer_progress_text(5'000'000, 4'000'000, seconds(3)));
}

}  // namespace
}  // namespace larkmoor
