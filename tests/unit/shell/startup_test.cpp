#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "platform/fake/fake_platform.hpp"
#include "shell/build_settings.hpp"
#include "shell/container_script.hpp"
#include "shell/identity.hpp"
#include "shell/main_window.hpp"
#include "shell/run.hpp"
#include "shell/shell_context.hpp"

namespace larkmoor {
namespace {

using ::testing::ElementsAre;

const std::string kDescriptor = build_container_script();

TEST(ContainerScript, IsTheExactNinetyThreeCharacterLine) {
  EXPECT_EQ(
      kDescriptor,
      R"(window.__HALVEX_CONTAINER__ = { product: "Larkmoor", version: "0.1.0", channel: "unsigned" };)");
  EXPECT_EQ(kDescriptor.size(), 93u);
}

TEST(RunShell, ReadyLoopCreatesTheMainWindowThenEvaluatesTheDescriptorOnce) {
  platform::FakePlatform fake;
  EXPECT_EQ(run_shell(fake), 0);
  EXPECT_THAT(fake.calls, ElementsAre("run", "create_window main", "evaluate_script main " + kDescriptor,
                                      "create_tray", "register_hot_key Super+KeyK"));

  const platform::WindowSettings& main = fake.windows.at("main");
  EXPECT_EQ(main.title, "Larkmoor");
  EXPECT_EQ(main.inner_size, (platform::Size{1280, 832}));
  EXPECT_EQ(main.min_inner_size, (platform::Size{960, 640}));
  EXPECT_TRUE(main.resizable);
  EXPECT_TRUE(main.centred);
  EXPECT_EQ(main.url, MAIN_URL);
  // The descriptor is the window's own script: last, after the bridge's and the plugins', main frame only.
  // Bridge scripts first, then the plugins' scripts in plugin order (the core ones, then the opener's and
  // the notification's), all top frame only. No page may print through the bridge, so none loses the
  // engine's own window.print.
  std::vector<std::string> markers = {"isShell",
                                      "window.ipc",
                                      "shell-invoke-key",
                                      "currentWindow",
                                      "__SHELL_PATTERN__",
                                      "__SHELL_EVENT_PLUGIN_INTERNALS__",
                                      "plugins, 'path'",
                                      "data-shell-drag-region",
                                      "plugin:opener|open_url",
                                      "Readonly property"};
  ASSERT_EQ(main.user_scripts.size(), markers.size() + 1);
  for (std::size_t i = 0; i < markers.size(); ++i) {
    EXPECT_THAT(main.user_scripts[i].source, ::testing::HasSubstr(markers[i])) << i;
    EXPECT_THAT(main.user_scripts[i].source, ::testing::Not(::testing::HasSubstr("window.print"))) << i;
    EXPECT_EQ(main.user_scripts[i].frames, platform::InjectionFrames::kTopFrameOnly) << i;
  }
  // The scripts that replace what the engine gives a page (link clicks, Notification) go only where their
  // commands are granted: the shell's own pages. The remote product keeps the engine's own.
  const std::size_t link_click = markers.size() - 2;
  const std::size_t notification = markers.size() - 1;
  EXPECT_EQ(main.user_scripts[link_click].source.size(), 551u);
  for (std::size_t i = 0; i < markers.size(); ++i) {
    const bool granted_only = i == link_click || i == notification;
    EXPECT_EQ(main.user_scripts[i].allowed_urls,
              granted_only ? std::vector<std::string>{"shell://*/*"} : std::vector<std::string>{})
        << i;
  }
  EXPECT_EQ(main.user_scripts.back(),
            (platform::UserScript{kDescriptor, platform::InjectionFrames::kTopFrameOnly, {}}));
}

TEST(RunShell, SetsUpTheEngineBeforeTheLoopRuns) {
  platform::FakePlatform fake;
  run_shell(fake);
  EXPECT_EQ(fake.engine.application_id, "com.halvex.larkmoor");
  EXPECT_EQ(fake.engine.application_name, "Larkmoor");
  EXPECT_EQ(fake.engine.website_data_folder, "com.halvex.larkmoor");
  ASSERT_EQ(fake.engine.schemes.size(), 2u);
  EXPECT_EQ(fake.engine.schemes[0].scheme, "ipc");
  EXPECT_EQ(fake.engine.schemes[1].scheme, "shell");
  // The app protocol never asks the engine for a body (the ipc scheme's gate is the router's).
  EXPECT_TRUE(fake.engine.schemes[0].reads_body);
  EXPECT_FALSE(fake.engine.schemes[1].reads_body);
  ASSERT_TRUE(fake.engine.default_icon.has_value());
  EXPECT_EQ(fake.engine.default_icon->pixels.size(), 4096u);
  if (build_settings::kDevTrustedCertificate.empty()) {
    EXPECT_FALSE(fake.engine.trusted_certificate.has_value());
  } else {
    ASSERT_TRUE(fake.engine.trusted_certificate.has_value());
    EXPECT_EQ(fake.engine.trusted_certificate->second, SERVICE_HOST);
    EXPECT_THAT(fake.engine.trusted_certificate->first, ::testing::StartsWith("-----BEGIN CERTIFICATE-----"));
  }
}

TEST(RunShell, IpcSchemeAnswersEveryRequestWithCrossOriginHeaders) {
  platform::FakePlatform fake;
  std::optional<platform::SchemeResponse> answer;
  // Asked while the loop runs: the handler belongs to the application, which ends with run_shell.
  fake.post_to_main_thread([&] {
    auto& [scheme, handler, reads_body] = fake.engine.schemes.at(0);
    ASSERT_EQ(scheme, "ipc");
    handler(platform::SchemeRequest{"main", "GET", "ipc://localhost/plugin%3Aapp%7Cversion", {}, {}},
            [&](platform::SchemeResponse response) { answer = std::move(response); });
  });
  run_shell(fake);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->status, 405);
  EXPECT_EQ(answer->body, "only POST and OPTIONS are allowed");
  EXPECT_THAT(answer->headers,
              ::testing::Contains(std::pair<std::string, std::string>("Access-Control-Allow-Origin", "*")));
}

// Pages of the bundle are decompressed and rewritten on a worker: the main thread only hands the request
// over, and the answer comes back through the thread-safe responder.
TEST(RunShell, AppProtocolIsAnsweredOffTheMainThread) {
  platform::FakePlatform fake;
  std::optional<platform::SchemeResponse> answer;
  std::thread::id answered_on;
  fake.post_to_main_thread([&] {
    auto& [scheme, handler, reads_body] = fake.engine.schemes.at(1);
    ASSERT_EQ(scheme, "shell");
    handler(platform::SchemeRequest{"main", "GET", "shell://localhost/", {}, {}},
            [&](platform::SchemeResponse response) {
              answered_on = std::this_thread::get_id();
              answer = std::move(response);
            });
  });
  run_shell(fake);  // ends the application, whose workers finish first
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->status, 200);
  EXPECT_NE(answered_on, std::this_thread::get_id());
}

TEST(RunShell, ExitsWithTheStatusTheLoopWasAskedFor) {
  platform::FakePlatform fake;
  fake.launch_args = {"larkmoor"};
  // A task posted during start-up asks the loop to end with 0 (as the tray's quit entry does).
  fake.post_to_main_thread([&] { fake.request_exit(7); });
  EXPECT_EQ(run_shell(fake), 7);
}

TEST(RunShellDeathTest, FailingSetupStopsWithTheHookError) {
  platform::FakePlatform fake;
  fake.failing = {"create_window"};
  EXPECT_EXIT(run_shell(fake), ::testing::ExitedWithCode(1),
              "larkmoor: Failed to setup app: create_window failed");
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto builder = AppBuilder::create(fake_);
    ASSERT_TRUE(builder.has_value());
    auto app = std::move(*builder).build(make_shell_context());
    ASSERT_TRUE(app.has_value());
    app_ = std::move(*app);
  }

  void open_main_window() {
    ASSERT_TRUE(create_main_window(*app_, kDescriptor));
    fake_.calls.clear();
  }

  platform::FakePlatform fake_;
  std::unique_ptr<App> app_;
};

TEST_F(MainWindowTest, RevealShowsUnminimisesAndFocusesEvenWhenAStepFails) {
  open_main_window();
  fake_.failing = {"show", "unminimise"};
  reveal_main_window(*app_);
  EXPECT_THAT(fake_.calls, ElementsAre("show main", "unminimise main", "focus main"));
}

TEST_F(MainWindowTest, OpenNavigatesBeforeRevealing) {
  open_main_window();
  const std::string panel(PANEL_URL);
  open_in_main_window(*app_, panel);
  EXPECT_THAT(fake_.calls,
              ElementsAre("navigate main " + panel, "show main", "unminimise main", "focus main"));
}

TEST_F(MainWindowTest, OpenWithTextThatIsNoUrlOnlyReveals) {
  open_main_window();
  open_in_main_window(*app_, "not a url");
  EXPECT_THAT(fake_.calls, ElementsAre("show main", "unminimise main", "focus main"));
}

TEST_F(MainWindowTest, WithoutTheWindowBothOperationsDoNothing) {
  reveal_main_window(*app_);
  open_in_main_window(*app_, MAIN_URL);
  EXPECT_TRUE(fake_.calls.empty());
  EXPECT_FALSE(fake_.has_window("main"));
}

TEST_F(MainWindowTest, DescriptorEvaluationFailureDoesNotFailCreation) {
  fake_.failing = {"evaluate_script"};
  EXPECT_TRUE(create_main_window(*app_, kDescriptor));
  EXPECT_TRUE(fake_.has_window("main"));
}

}  // namespace
}  // namespace larkmoor
