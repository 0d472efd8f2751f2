// The operating system's entropy source.
#pragma once

#include <cstddef>
#include <span>

#include "base/result.hpp"

namespace larkmoor {

// Fills `out` from the kernel's entropy source (getrandom), blocking until it is seeded. Fails only when
// the kernel refuses; the error carries the system's own text.
[[nodiscard]] Result<> fill_random(std::span<std::byte> out);

}  // namespace larkmoor
