#include "platform/retry_schedule.hpp"

#include <algorithm>
#include <utility>

namespace larkmoor::platform {

RetrySchedule::RetrySchedule(std::function<double()> unit_random) : unit_random_(std::move(unit_random)) {}

RetrySchedule::Clock::time_point RetrySchedule::after_failure(Clock::time_point now) {
  // Doubling stops at the longest wait, so the count never makes the shift overflow.
  Clock::duration nominal = kFirstWait;
  for (unsigned i = 0; i < failures_ && nominal < kLongestWait; ++i) {
    nominal *= 2;
  }
  nominal = std::min(nominal, kLongestWait);
  if (failures_ < kLongestWait / kFirstWait) {
    ++failures_;
  }
  // A source that strays outside [0, 1) is held to it: the wait never grows past the nominal one.
  const double random = std::clamp(unit_random_ ? unit_random_() : 0.0, 0.0, 1.0);
  const auto shortened = std::chrono::duration_cast<Clock::duration>(nominal * (1.0 - kJitter * random));
  return now + shortened;
}

}  // namespace larkmoor::platform
