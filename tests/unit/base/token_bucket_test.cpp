#include "base/token_bucket.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace larkmoor {
namespace {

using namespace std::chrono_literals;

// A burst of 5, then one a second: how many of `asked` takes succeed at each point of a stepped clock.
struct Moment {
  std::string what;
  std::chrono::milliseconds at;  // since the bucket was made
  int asked;
  int granted;
};

TEST(TokenBucket, GrantsABurstThenTheRateAsTheTableSays) {
  const std::vector<Moment> moments = {
      {"a burst at once", 0ms, 8, 5},
      {"nothing before a whole token has come back", 999ms, 1, 0},
      {"one after a second", 1000ms, 2, 1},
      {"half a second more is half a token", 1500ms, 1, 0},
      {"which the next half completes", 2000ms, 1, 1},
      {"a clock stepping back adds nothing", 500ms, 1, 0},
      {"a long quiet refills up to the burst, not past it", 60000ms, 9, 5},
      {"and the rate holds after it", 61000ms, 3, 1},
      {"several seconds at once bring as many tokens", 64000ms, 4, 3},
  };
  const auto start = std::chrono::steady_clock::time_point{} + 100h;
  auto now = start;
  TokenBucket bucket(5, 1, [&now] { return now; });
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.what);
    now = start + moment.at;
    int granted = 0;
    for (int i = 0; i < moment.asked; ++i) {
      granted += bucket.take() ? 1 : 0;
    }
    EXPECT_EQ(granted, moment.granted);
  }
}

}  // namespace
}  // namespace larkmoor
