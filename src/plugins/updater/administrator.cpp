/*
 * Turns the platform's asynchronous administrator prompt into a blocking call. The waiting thread
 * posts a task to the main thread and sleeps until the completion callback records a result or a
 * stop is requested.
 */
#include "plugins/updater/administrator.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace larkmoor {

// Must not be called on the main thread, which has to be free to run the posted task. `platform`
// is captured by reference, so it must outlive that task.
bool run_as_administrator(platform::Platform& platform, std::vector<std::string> command,
                          const std::stop_token& stop) {
  // Shared with the main thread's task, which may run after this thread has given up waiting.
  struct Outcome {
    std::mutex mutex;
    // The _any variant is used because it has the wait that takes a stop token.
    std::condition_variable_any changed;
    // Empty until the callback has run, which keeps "no answer yet" apart from "failed".
    std::optional<bool> succeeded;
  };
  auto outcome = std::make_shared<Outcome>();
  platform.post_to_main_thread([&platform, command = std::move(command), outcome]() mutable {
    platform.run_as_administrator(std::move(command), [outcome](bool succeeded) {
      const std::lock_guard lock(outcome->mutex);
      outcome->succeeded = succeeded;
      outcome->changed.notify_all();
    });
  });
  std::unique_lock lock(outcome->mutex);
  // The predicate is tested before sleeping, so a result that arrives early is not missed.
  outcome->changed.wait(lock, stop, [&outcome] { return outcome->succeeded.has_value(); });
  // After a stop without an outcome this is false, although the posted task may still run the
  // command later.
  return outcome->succeeded.value_or(false);
}

}  // namespace larkmoor
