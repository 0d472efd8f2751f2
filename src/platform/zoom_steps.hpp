// Page zoom in the steps a browser takes, from 30 % to 300 %.
#pragma once

#include <array>
#include <ranges>

namespace larkmoor::platform {

enum class ZoomChange { kIn, kOut, kReset };

// The zoom levels, as factors of the page's own size (1.0 is 100 %).
inline constexpr std::array<double, 14> kZoomSteps = {0.30, 0.50, 0.67, 0.80, 0.90, 1.00, 1.10,
                                                      1.20, 1.33, 1.50, 1.70, 2.00, 2.40, 3.00};

// The level after `change` from `current`: the next step above or below it (a level between steps goes to
// the nearer step in that direction), the same level at either end, 1.0 for a reset. A level outside the
// steps comes back to the nearest end; one that is not a number, to 1.0.
[[nodiscard]] inline double next_zoom_level(double current, ZoomChange change) {
  // Levels read back from an engine may have drifted by a rounding error from the step that was set.
  constexpr double kSameLevel = 1e-6;
  if (change == ZoomChange::kReset) {
    return 1.0;
  }
  if (!(current == current)) {  // NaN
    return 1.0;
  }
  if (change == ZoomChange::kIn) {
    for (const double step : kZoomSteps) {
      if (step > current + kSameLevel) {
        return step;
      }
    }
    return kZoomSteps.back();
  }
  for (const double step : kZoomSteps | std::views::reverse) {
    if (step < current - kSameLevel) {
      return step;
    }
  }
  return kZoomSteps.front();
}

}  // namespace larkmoor::platform
