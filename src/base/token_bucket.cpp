#include "base/token_bucket.hpp"

#include <algorithm>
#include <utility>

namespace larkmoor {

TokenBucket::TokenBucket(double burst, double per_second, Clock now)
    : burst_(burst), per_second_(per_second), now_(std::move(now)), tokens_(burst), filled_(now_()) {}

bool TokenBucket::take() {
  const auto now = now_();
  // A clock that steps back adds nothing, and never makes the bucket owe tokens.
  if (now > filled_) {
    const double seconds = std::chrono::duration<double>(now - filled_).count();
    tokens_ = std::min(burst_, tokens_ + seconds * per_second_);
    filled_ = now;
  }
  if (tokens_ < 1.0) {
    return false;
  }
  tokens_ -= 1.0;
  return true;
}

}  // namespace larkmoor
