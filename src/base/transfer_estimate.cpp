/*
 * Turns running byte totals into a smoothed rate in update(), from which remaining() derives the
 * time left.
 */
#include "base/transfer_estimate.hpp"

#include <cmath>

namespace larkmoor {

void TransferEstimate::update(std::uint64_t received, Clock::time_point now) {
  if (received < received_) {
    *this = TransferEstimate(now);
    // Bytes already received at the restart must not count as traffic of the new period.
    sample_bytes_ = received;
  }
  received_ = received;
  const Clock::duration elapsed = now - sample_start_;
  // The period stays open, so short gaps add up, and the divisor below is never zero.
  if (elapsed < kSamplePeriod) {
    return;
  }
  const double seconds = std::chrono::duration<double>(elapsed).count();
  const double sample = static_cast<double>(received_ - sample_bytes_) / seconds;
  // A longer period counts for more: the weight follows the time it covers, not the number of updates.
  const double weight = 1.0 - std::exp(-seconds / std::chrono::duration<double>(kMemory).count());
  // With 1000 B/s stored, a 3 s sample of 4000 B/s weighs 0.632 and gives about 2896.
  rate_ = rate_ ? *rate_ + (sample - *rate_) * weight : sample;
  sample_bytes_ = received_;
  sample_start_ = now;
}

std::optional<TransferEstimate::Clock::duration> TransferEstimate::remaining(
    std::optional<std::uint64_t> total) const {
  if (!total) {
    return std::nullopt;
  }
  // Tested first so that the unsigned subtraction below cannot wrap.
  if (received_ >= *total) {
    return Clock::duration::zero();
  }
  if (!rate_ || *rate_ < kStalledBytesPerSecond) {
    return std::nullopt;
  }
  const double seconds = static_cast<double>(*total - received_) / *rate_;
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace larkmoor
