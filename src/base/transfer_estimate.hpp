// How long a transfer still needs, from how many bytes it has received by when. The rate is a moving average
// over the last few seconds, so that a burst or a short pause does not make the estimate jump about, and a
// transfer that has stalled shows no time at all rather than one that never comes true.
//
//   TransferEstimate estimate(started);
//   estimate.update(received, now);                       // on every chunk, or now and then
//   if (const auto left = estimate.remaining(total)) ...  // nothing until the rate is known
//
// The clock is the caller's: every time point comes from it, none is read here. Not thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace larkmoor {

class TransferEstimate {
 public:
  using Clock = std::chrono::steady_clock;
  // Bytes are counted over periods of at least this long before they make a rate: chunks arrive unevenly.
  static constexpr Clock::duration kSamplePeriod = std::chrono::milliseconds(500);
  // How quickly the average forgets: after this long, an old rate weighs about a third.
  static constexpr Clock::duration kMemory = std::chrono::seconds(3);
  // Below this rate a transfer counts as stalled: no time is given.
  static constexpr double kStalledBytesPerSecond = 1.0;

  explicit TransferEstimate(Clock::time_point started) : sample_start_(started) {}

  // The transfer has received `received` bytes in all by `now`. A count below an earlier one (a restart)
  // starts the estimate again.
  void update(std::uint64_t received, Clock::time_point now);

  // Bytes a second, once a period has passed; nothing before.
  [[nodiscard]] std::optional<double> rate() const { return rate_; }

  // How long the remaining bytes of `total` take at the current rate: nothing while the total or the rate is
  // unknown or the transfer has stalled, zero once everything has come.
  [[nodiscard]] std::optional<Clock::duration> remaining(std::optional<std::uint64_t> total) const;

 private:
  std::uint64_t received_ = 0;
  std::uint64_t sample_bytes_ = 0;  // received_ when the current period began
  Clock::time_point sample_start_;
  std::optional<double> rate_;
};

}  // namespace larkmoor
