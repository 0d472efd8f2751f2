// The time a transfer still needs, from the bytes it received by when, on a clock of the test's own.
#include "base/transfer_estimate.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace larkmoor {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = TransferEstimate::Clock;

const Clock::time_point kStart{seconds(1000)};

// Seconds as a plain number, for near-comparisons.
double in_seconds(std::optional<Clock::duration> left) {
  return left ? std::chrono::duration<double>(*left).count() : -1.0;
}

TEST(TransferEstimate, KnowsNothingUntilAPeriodHasPassed) {
  TransferEstimate estimate(kStart);
  EXPECT_EQ(std::nullopt, estimate.remaining(10'000));
  estimate.update(4000, kStart + milliseconds(200));
  EXPECT_EQ(std::nullopt, estimate.rate());
  EXPECT_EQ(std::nullopt, estimate.remaining(10'000));
  estimate.update(5000, kStart + TransferEstimate::kSamplePeriod);
  ASSERT_TRUE(estimate.rate());
  EXPECT_DOUBLE_EQ(10'000.0, *estimate.rate());
  EXPECT_NEAR(0.5, in_seconds(estimate.remaining(10'000)), 1e-9);
}

TEST(TransferEstimate, ASteadyRateGivesTheExactTimeLeft) {
  TransferEstimate estimate(kStart);
  // 1000 bytes a second, told every second.
  for (int second = 1; second <= 10; ++second) {
    estimate.update(1000U * static_cast<unsigned>(second), kStart + seconds(second));
  }
  EXPECT_NEAR(1000.0, *estimate.rate(), 1e-6);
  EXPECT_NEAR(90.0, in_seconds(estimate.remaining(100'000)), 1e-6);
}

TEST(TransferEstimate, WithoutATotalThereIsNoTimeAndWhenAllCameNoneIsLeft) {
  TransferEstimate estimate(kStart);
  estimate.update(1000, kStart + seconds(1));
  EXPECT_EQ(std::nullopt, estimate.remaining(std::nullopt));
  EXPECT_EQ(Clock::duration::zero(), estimate.remaining(1000));
  // More than announced: done as far as the estimate goes.
  EXPECT_EQ(Clock::duration::zero(), estimate.remaining(500));
}

TEST(TransferEstimate, AShortPauseBendsTheEstimateAndAStallEndsIt) {
  TransferEstimate estimate(kStart);
  for (int second = 1; second <= 5; ++second) {
    estimate.update(1000U * static_cast<unsigned>(second), kStart + seconds(second));
  }
  const double steady = in_seconds(estimate.remaining(100'000));
  // One second with nothing: the rate falls, but by far less than to nothing.
  estimate.update(5000, kStart + seconds(6));
  const double paused = in_seconds(estimate.remaining(100'000));
  EXPECT_GT(paused, steady);
  EXPECT_LT(paused, steady * 2);
  // Nothing for a minute: stalled, no time given.
  estimate.update(5000, kStart + seconds(66));
  EXPECT_EQ(std::nullopt, estimate.remaining(100'000));
  // Bytes again: a time again.
  estimate.update(105'000, kStart + seconds(67));
  EXPECT_EQ(Clock::duration::zero(), estimate.remaining(100'000));
}

TEST(TransferEstimate, ABurstMovesTheAverageOnlyPartWay) {
  TransferEstimate estimate(kStart);
  for (int second = 1; second <= 5; ++second) {
    estimate.update(1000U * static_cast<unsigned>(second), kStart + seconds(second));
  }
  // One second at ten times the rate.
  estimate.update(15'000, kStart + seconds(6));
  EXPECT_GT(*estimate.rate(), 1000.0);
  EXPECT_LT(*estimate.rate(), 10'000.0);
}

TEST(TransferEstimate, FewerBytesThanBeforeStartAgain) {
  TransferEstimate estimate(kStart);
  estimate.update(50'000, kStart + seconds(1));
  ASSERT_TRUE(estimate.rate());
  estimate.update(100, kStart + seconds(2));
  EXPECT_EQ(std::nullopt, estimate.rate());
  estimate.update(600, kStart + seconds(3));
  EXPECT_NEAR(500.0, *estimate.rate(), 1e-9);
}

}  // namespace
}  // namespace larkmoor
