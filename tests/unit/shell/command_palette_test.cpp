/*
 * Checks that the global hot key brings the main window forward and then runs the palette script
 * in its page. The shell runs on a fake platform that records each call as text, and a task on the
 * main thread calls the hot key's handler by hand. The tests compare what was recorded, with the
 * main window present and with it gone.
 */
#include "shell/command_palette.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/fake/fake_platform.hpp"
#include "shell/container_script.hpp"
#include "shell/main_window.hpp"
#include "shell/run.hpp"

namespace larkmoor {
namespace {

using ::testing::ElementsAre;

TEST(CommandPalette, ScriptIsTheExactSixtyFourCharacters) {
  EXPECT_EQ(COMMAND_PALETTE_SCRIPT, "window.dispatchEvent(new CustomEvent('halvex:command-palette'));");
}

// Runs `keys` on the main thread while the shell's loop runs (the handlers need the running application)
// and returns the platform calls they made.
std::vector<std::string> press_during_run(platform::FakePlatform& fake, std::function<void()> before,
                                          std::vector<platform::KeyState> keys) {
  std::vector<std::string> calls;
  // Queued before run_shell so that it runs inside the loop, once start-up has registered the hot
  // key. Capturing by reference holds because run_shell returns before these locals go.
  fake.post_to_main_thread([&] {
    before();
    // Drops the calls of start-up and of `before`, so that only the handler's own remain.
    fake.calls.clear();
    for (platform::KeyState state : keys) {
      fake.hot_keys.front().second(state);
    }
    // Copied here because the shell may record further calls before its loop ends.
    calls = fake.calls;
  });
  run_shell(fake);
  return calls;
}

TEST(CommandPalette, ThePressRevealsTheWindowThenDispatchesTheReleaseDoesNothing) {
  platform::FakePlatform fake;
  const auto calls =
      press_during_run(fake, [] {}, {platform::KeyState::kPressed, platform::KeyState::kReleased});
  ASSERT_EQ(fake.hot_keys.size(), 1u);
  EXPECT_EQ(fake.hot_keys.front().first,
            (platform::HotKey{.super = true,
                              .control = false,
                              .shift = false,
                              .alt = false,
                              .code = "KeyK",
                              .id = "command-palette",
                              .description = "Open the Larkmoor command palette"}));
  EXPECT_THAT(calls, ElementsAre("show main", "unminimise main", "focus main",
                                 "evaluate_script main " + std::string(COMMAND_PALETTE_SCRIPT)));
}

TEST(CommandPalette, EveryPressDispatchesOnce) {
  platform::FakePlatform fake;
  const auto calls = press_during_run(fake, [] {},
                                      {platform::KeyState::kPressed, platform::KeyState::kReleased,
                                       platform::KeyState::kPressed, platform::KeyState::kReleased});
  // Four key events give two scripts, as a release adds none.
  EXPECT_EQ(std::ranges::count(calls, "evaluate_script main " + std::string(COMMAND_PALETTE_SCRIPT)), 2);
}

TEST(CommandPalette, WithoutTheMainWindowAPressDoesNothing) {
  platform::FakePlatform fake;
  // The windows are removed inside the task, after start-up; the hot key stays registered, so its
  // handler still runs.
  const auto calls = press_during_run(fake, [&] { fake.windows.clear(); }, {platform::KeyState::kPressed});
  EXPECT_THAT(calls, ElementsAre());
}

}  // namespace
}  // namespace larkmoor
