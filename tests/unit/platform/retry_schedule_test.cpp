#include "platform/retry_schedule.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace larkmoor::platform {
namespace {

using namespace std::chrono_literals;
using Clock = RetrySchedule::Clock;

const Clock::time_point kStart{std::chrono::hours(1000)};

// The waits of `count` failures one after the other, each counted from the moment the last attempt failed.
std::vector<Clock::duration> waits(RetrySchedule& schedule, int count) {
  std::vector<Clock::duration> out;
  Clock::time_point now = kStart;
  for (int i = 0; i < count; ++i) {
    const Clock::time_point due = schedule.after_failure(now);
    out.push_back(due - now);
    now = due + 1s;  // the attempt itself took a second
  }
  return out;
}

TEST(RetrySchedule, DoublesFromFiveSecondsToFiveMinutesShortenedByTheRandomPart) {
  struct Case {
    const char* name;
    double random;
    std::vector<Clock::duration> expected;
  };
  const Case cases[] = {
      {"no jitter", 0.0, {5s, 10s, 20s, 40s, 80s, 160s, 300s, 300s, 300s}},
      {"half of the jitter", 0.5, {4500ms, 9s, 18s, 36s, 72s, 144s, 270s, 270s, 270s}},
      {"all of it", 1.0, {4s, 8s, 16s, 32s, 64s, 128s, 240s, 240s, 240s}},
      // A source that strays is held to [0, 1]: never longer than the nominal wait, never shorter than 80 %.
      {"below zero", -3.0, {5s, 10s, 20s, 40s, 80s, 160s, 300s, 300s, 300s}},
      {"above one", 7.0, {4s, 8s, 16s, 32s, 64s, 128s, 240s, 240s, 240s}},
  };
  for (const Case& c : cases) {
    RetrySchedule schedule([&c] { return c.random; });
    EXPECT_EQ(waits(schedule, static_cast<int>(c.expected.size())), c.expected) << c.name;
  }
}

TEST(RetrySchedule, EachWaitDrawsAgainSoWindowsDoNotComeBackTogether) {
  std::vector<double> draws{0.0, 0.25, 1.0};
  std::size_t next = 0;
  RetrySchedule schedule([&] { return draws[next++ % draws.size()]; });
  EXPECT_EQ(waits(schedule, 3), (std::vector<Clock::duration>{5s, 9500ms, 16s}));
  EXPECT_EQ(next, 3u);
}

TEST(RetrySchedule, ResetStartsOverAndManyFailuresStayAtTheLongestWait) {
  RetrySchedule schedule([] { return 0.0; });
  (void)waits(schedule, 4);
  EXPECT_EQ(schedule.failures(), 4u);
  schedule.reset();
  EXPECT_EQ(schedule.after_failure(kStart) - kStart, 5s);

  const auto many = waits(schedule, 10000);
  EXPECT_EQ(many.back(), 300s);
  EXPECT_LE(schedule.failures(), 60u);  // the count stops where the waits stop growing
  for (const auto wait : many) {
    EXPECT_LE(wait, RetrySchedule::kLongestWait);
    EXPECT_GE(wait, 4s);
  }
}

TEST(RetrySchedule, CountsFromTheMomentItIsGiven) {
  RetrySchedule schedule([] { return 0.0; });
  const Clock::time_point later = kStart + 42min;
  EXPECT_EQ(schedule.after_failure(later), later + 5s);
}

}  // namespace
}  // namespace larkmoor::platform
