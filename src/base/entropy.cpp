/*
 * Loops over getrandom until the span is full.
 */
#include "base/entropy.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace larkmoor {

Result<> fill_random(std::span<std::byte> out) {
  while (!out.empty()) {
    const ssize_t got = getrandom(out.data(), out.size(), 0);
    if (got < 0) {
      // A signal interrupted the call before it delivered anything, so the same span is tried
      // again.
      if (errno == EINTR) {
        continue;
      }
      return fail(ErrorCode::kUnavailable, std::string("getrandom: ") + std::strerror(errno));
    }
    // getrandom may deliver less than asked; go on with the rest.
    out = out.subspan(static_cast<std::size_t>(got));
  }
  return {};
}

}  // namespace larkmoor
