// When a page that could not reach its service tries again by itself: about 5 s after the first failure,
// twice as long after each further one, never longer than 5 minutes. Each wait is shortened at random by up
// to a fifth, so that the windows of everyone who lost the same service do not all come back in the same
// second.
//
//   RetrySchedule schedule(random);
//   schedule.after_failure(now)  -> now + 4..5 s
//   schedule.after_failure(now)  -> now + 8..10 s
//   ...                          -> now + 4..5 min, from then on
//   schedule.reset()                (the service answered: the next failure starts over)
//
// Pure logic: the caller gives the time and the randomness. Thread-compatible.
#pragma once

#include <chrono>
#include <functional>

namespace larkmoor::platform {

class RetrySchedule {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kFirstWait = std::chrono::seconds(5);
  static constexpr Clock::duration kLongestWait = std::chrono::minutes(5);
  // The most a wait is shortened by, as a part of it.
  static constexpr double kJitter = 0.2;

  // `unit_random` gives numbers in [0, 1); one is drawn for each wait.
  explicit RetrySchedule(std::function<double()> unit_random);

  // One more attempt failed at `now`: when the next is due.
  [[nodiscard]] Clock::time_point after_failure(Clock::time_point now);
  // The service answered, or the user started over: the next failure waits the first wait again.
  void reset() { failures_ = 0; }
  [[nodiscard]] unsigned failures() const { return failures_; }

 private:
  std::function<double()> unit_random_;
  unsigned failures_ = 0;
};

}  // namespace larkmoor::platform
