// Runs one piece of work on a fresh thread with a stack of a chosen size, and waits for it.
#pragma once

#include <cstddef>
#include <functional>

#include "base/result.hpp"

namespace larkmoor {

// Creates a joinable thread whose stack is `stack_bytes` large, runs `work` on it and joins. Fails, with
// the system's text, only when the thread cannot be created; `work` has then not run.
[[nodiscard]] Result<> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work);

}  // namespace larkmoor
