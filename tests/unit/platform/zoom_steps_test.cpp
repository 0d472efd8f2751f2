#include "platform/zoom_steps.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace larkmoor::platform {
namespace {

struct Case {
  double current;
  ZoomChange change;
  double expected;
};

TEST(ZoomSteps, StepsInOutAndBack) {
  const Case cases[] = {
      {1.00, ZoomChange::kIn, 1.10},
      {1.00, ZoomChange::kOut, 0.90},
      {1.10, ZoomChange::kIn, 1.20},
      {1.20, ZoomChange::kIn, 1.33},
      {0.67, ZoomChange::kOut, 0.50},
      {2.40, ZoomChange::kIn, 3.00},
      // The ends hold.
      {3.00, ZoomChange::kIn, 3.00},
      {0.30, ZoomChange::kOut, 0.30},
      // Between two steps: the nearer one in the direction asked for, never a jump over it.
      {1.05, ZoomChange::kIn, 1.10},
      {1.05, ZoomChange::kOut, 1.00},
      // A level read back a rounding error off its step counts as that step.
      {1.1000000001, ZoomChange::kIn, 1.20},
      {1.0999999999, ZoomChange::kOut, 1.00},
      // Outside the steps: back inside at the nearest end.
      {5.00, ZoomChange::kIn, 3.00},
      {5.00, ZoomChange::kOut, 3.00},
      {0.10, ZoomChange::kOut, 0.30},
      {0.10, ZoomChange::kIn, 0.30},
      // A reset is 100 % from anywhere.
      {2.40, ZoomChange::kReset, 1.00},
      {0.30, ZoomChange::kReset, 1.00},
      {std::numeric_limits<double>::quiet_NaN(), ZoomChange::kIn, 1.00},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(c.expected, next_zoom_level(c.current, c.change))
        << "from " << c.current << " change " << static_cast<int>(c.change);
  }
}

TEST(ZoomSteps, EveryStepIsReachedInOrderFromEitherEnd) {
  double level = kZoomSteps.front();
  for (std::size_t i = 1; i < kZoomSteps.size(); ++i) {
    level = next_zoom_level(level, ZoomChange::kIn);
    EXPECT_DOUBLE_EQ(kZoomSteps[i], level);
  }
  for (std::size_t i = kZoomSteps.size() - 1; i-- > 0;) {
    level = next_zoom_level(level, ZoomChange::kOut);
    EXPECT_DOUBLE_EQ(kZoomSteps[i], level);
  }
}

}  // namespace
}  // namespace larkmoor::platform
