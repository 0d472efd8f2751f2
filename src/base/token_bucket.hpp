// A token bucket: up to `burst` at once, then `per_second` more each second, for rates a sender outside the
// shell's control may not pass. The clock is the caller's, so that time can be stepped.
#pragma once

#include <chrono>
#include <functional>

namespace larkmoor {

class TokenBucket {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  TokenBucket(double burst, double per_second, Clock now = std::chrono::steady_clock::now);

  // Takes one token when there is one; false leaves the bucket as it was.
  [[nodiscard]] bool take();

 private:
  double burst_;
  double per_second_;
  Clock now_;
  double tokens_;
  std::chrono::steady_clock::time_point filled_;
};

}  // namespace larkmoor
