#include "shell/later_launch.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/fake/fake_platform.hpp"
#include "shell/identity.hpp"
#include "shell/run.hpp"
#include "shell/shell_context.hpp"

namespace larkmoor {
namespace {

using ::testing::ElementsAreArray;

// What the shell did with each launch after the first: the calls after each "launch" mark, launch by launch.
std::vector<std::vector<std::string>> per_launch(const std::vector<std::string>& calls) {
  std::vector<std::vector<std::string>> launches;
  for (const std::string& call : calls) {
    if (call == "launch") {
      launches.emplace_back();
    } else if (!launches.empty()) {
      launches.back().push_back(call);
    }
  }
  return launches;
}

TEST(LaterLaunch, WithoutALinkBringsTheWindowBackAsItWasWithALinkOpensTheLink) {
  const std::vector<std::string> reveal = {"show main", "unminimise main", "focus main"};
  // fmt, not operator+: GCC 14 warns falsely (-Warray-bounds) on that chain of std::string temporaries.
  const std::string product = fmt::format("https://{}/app/two", SERVICE_HOST);
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      // The desktop's launcher, and `larkmoor` typed again: the window as it was, nothing loaded.
      {{"larkmoor"}, reveal},
      {{"larkmoor", "--not-a-link", ""}, reveal},
      // A link is the incoming links' to open, once.
      {{"larkmoor", "larkmoor://app/two"},
       {"navigate main " + product, "show main", "unminimise main", "focus main"}},
      {{"larkmoor", "https://elsewhere.example/"}, reveal},
  };
  for (const Case& c : cases) {
    platform::FakePlatform fake;
    fake.launch_args = {"larkmoor"};
    fake.later_launches = {c.args};
    EXPECT_EQ(run_shell(fake), 0);
    const auto launches = per_launch(fake.calls);
    ASSERT_EQ(launches.size(), 1U);
    EXPECT_THAT(launches[0], ElementsAreArray(c.calls)) << c.args.back();
  }
}

TEST(LaterLaunch, TheProcesssOwnLaunchRevealsNothing) {
  platform::FakePlatform fake;
  fake.launch_args = {"larkmoor"};
  EXPECT_EQ(run_shell(fake), 0);
  for (const std::string& call : fake.calls) {
    EXPECT_FALSE(call.starts_with("focus")) << call;
  }
}

TEST(LaterLaunch, AfterTheWindowHasClosedDoesNothing) {
  platform::FakePlatform fake;
  fake.launch_args = {"larkmoor"};
  fake.later_launches = {{"larkmoor"}};
  // No window is made (no start-up hook): as after the main window has closed.
  auto builder = AppBuilder::create(fake);
  ASSERT_TRUE(builder.has_value());
  builder->later_launches(on_later_launch);
  auto app = std::move(*builder).build(make_shell_context());
  ASSERT_TRUE(app.has_value());
  EXPECT_EQ((*app)->run(), 0);
  EXPECT_THAT(per_launch(fake.calls), ElementsAreArray({std::vector<std::string>{}}));
}

}  // namespace
}  // namespace larkmoor
