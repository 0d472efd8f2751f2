/*
 * Runs a callable on a new thread with a chosen stack size, which std::thread has no way to set,
 * and waits for it to finish.
 */
#include "base/thread_with_stack.hpp"

#include <pthread.h>

#include <cstring>
#include <memory>

namespace larkmoor {
namespace {

void* trampoline(void* argument) {
  (*static_cast<std::function<void()>*>(argument))();
  return nullptr;
}

struct AttrDeleter {
  void operator()(pthread_attr_t* attr) const { pthread_attr_destroy(attr); }
};

}  // namespace

Result<> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work) {
  pthread_attr_t attr_storage;
  if (const int error = pthread_attr_init(&attr_storage); error != 0) {
    // pthread calls return their error instead of setting errno.
    return fail(ErrorCode::kUnavailable, std::strerror(error));
  }
  // Destroys the attributes on each return below.
  const std::unique_ptr<pthread_attr_t, AttrDeleter> attr(&attr_storage);
  if (const int error = pthread_attr_setstacksize(attr.get(), stack_bytes); error != 0) {
    return fail(ErrorCode::kInvalidArgument, std::strerror(error));
  }
  pthread_t thread;
  // The thread borrows `work` by address, which holds because this function joins it before
  // returning.
  if (const int error = pthread_create(&thread, attr.get(), trampoline, &work); error != 0) {
    return fail(ErrorCode::kUnavailable, std::strerror(error));
  }
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace larkmoor
