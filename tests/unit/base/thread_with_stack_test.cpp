/*
 * Checks that work handed to a thread with a chosen stack size runs there, and has finished with
 * its results visible when the call returns.
 */
#include "base/thread_with_stack.hpp"

#include <pthread.h>

#include <gtest/gtest.h>

namespace larkmoor {
namespace {

TEST(RunOnThreadWithStack, RunsTheWorkOnAnotherThreadWithTheRequestedStack) {
  const pthread_t caller = pthread_self();
  bool other_thread = false;
  std::size_t stack_size = 0;
  ASSERT_TRUE(run_on_thread_with_stack(8 * 1024 * 1024, [&] {
    other_thread = pthread_equal(pthread_self(), caller) == 0;
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack_size);
    pthread_attr_destroy(&attr);
  }));
  EXPECT_TRUE(other_thread);
  EXPECT_GE(stack_size, 8u * 1024 * 1024);
}

TEST(RunOnThreadWithStack, ReportsAStackSizeTheSystemRefuses) {
  bool ran = false;
  // One byte is below the pthreads minimum, so the call must return an error without running the
  // work.
  const auto result = run_on_thread_with_stack(1, [&] { ran = true; });
  EXPECT_FALSE(result.has_value());
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace larkmoor
