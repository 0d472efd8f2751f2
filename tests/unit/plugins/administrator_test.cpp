// An installing thread asks for administrator rights: the prompt is the main thread's, the answer the
// thread's.
#include "plugins/updater/administrator.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/fake/fake_platform.hpp"

namespace larkmoor {
namespace {

using namespace std::chrono_literals;

TEST(RunAsAdministrator, TheMainThreadPromptsAndTheWaitingThreadGetsTheAnswer) {
  for (const bool allowed : {true, false}) {
    platform::FakePlatform fake;
    if (!allowed) {
      fake.failing.insert("run_as_administrator");
    }
    std::stop_source stop;
    auto answer = std::async(std::launch::async, [&] {
      return run_as_administrator(fake, {"/bin/sh", "-c", "script", "a b"}, stop.get_token());
    });
    // Nothing runs off the main thread (the fake aborts if it does); the worker waits until it has run.
    EXPECT_EQ(answer.wait_for(50ms), std::future_status::timeout);
    while (answer.wait_for(1ms) != std::future_status::ready) {
      fake.drain();
    }
    EXPECT_EQ(answer.get(), allowed);
    EXPECT_THAT(fake.administrator_commands,
                ::testing::ElementsAre(::testing::ElementsAre("/bin/sh", "-c", "script", "a b")));
  }
}

TEST(RunAsAdministrator, AnEndingApplicationStopsTheWaitAndTheLateAnswerIsHarmless) {
  platform::FakePlatform fake;
  std::stop_source stop;
  auto answer = std::async(std::launch::async,
                           [&] { return run_as_administrator(fake, {"/bin/true"}, stop.get_token()); });
  EXPECT_EQ(answer.wait_for(50ms), std::future_status::timeout);
  stop.request_stop();
  EXPECT_FALSE(answer.get());
  fake.drain();  // the prompt's answer arrives after the thread gave up
  EXPECT_EQ(fake.administrator_commands.size(), 1u);
}

}  // namespace
}  // namespace larkmoor
