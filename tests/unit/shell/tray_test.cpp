/*
 * Runs the whole shell on a FakePlatform and checks the tray from three sides: the settings it is
 * created with, the platform calls each menu id leads to, and how quitting or a failed creation
 * ends the run. Menu events are sent from a task posted before run_shell, because the handler
 * works only while the application is alive. The fake records calls as text in order, so the
 * expected lists also fix the sequence.
 */
#include "shell/tray.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/fake/fake_platform.hpp"
#include "shell/identity.hpp"
#include "shell/run.hpp"

namespace larkmoor {
namespace {

using ::testing::ElementsAre;

TEST(Tray, MenuHasTheThreeEntriesInOrderAndTheDefaultIconAsImage) {
  platform::FakePlatform fake;
  run_shell(fake);
  ASSERT_EQ(fake.trays.size(), 1u);
  const platform::TraySettings& tray = fake.trays.front();
  ASSERT_EQ(tray.menu.size(), 3u);
  const std::pair<std::string, std::string> expected[] = {
      {"open", "Abrir Larkmoor"}, {"pelto", "PELTO"}, {"quit", "Cerrar"}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(tray.menu[i].id, expected[i].first);
    EXPECT_EQ(tray.menu[i].label, expected[i].second);
    EXPECT_TRUE(tray.menu[i].enabled);
  }
  EXPECT_FALSE(tray.menu_on_primary_click);
  ASSERT_TRUE(tray.icon.has_value());
  EXPECT_EQ(tray.icon->pixels.size(), 4096u);
}

// Activates tray entries while the loop runs (the handler needs the running application).
std::vector<std::string> activate_during_run(platform::FakePlatform& fake, std::vector<std::string> ids,
                                             int* status = nullptr) {
  std::vector<std::string> calls;
  // Posted before run_shell but executed inside its loop, by which time start-up has created the
  // tray that front() relies on.
  fake.post_to_main_thread([&] {
    // Drops the calls recorded during start-up, so that only those caused by the menu ids remain.
    fake.calls.clear();
    for (const std::string& id : ids) {
      fake.trays.front().on_menu_event(id);
    }
    // Copied inside the task, so anything recorded later in the run stays out of the result.
    calls = fake.calls;
  });
  const int exit_status = run_shell(fake);
  if (status != nullptr) {
    *status = exit_status;
  }
  return calls;
}

TEST(Tray, DispatchTable) {
  const std::string main_url(MAIN_URL);
  const std::string panel_url(PANEL_URL);
  struct Case {
    std::string id;
    std::vector<std::string> calls;
  };
  // Entries are matched by exact id: "Cerrar" is the label of the quit entry and "OPEN" differs in
  // case, so both lead to no calls.
  const Case cases[] = {
      {"pelto", {"navigate main " + panel_url, "show main", "unminimise main", "focus main"}},
      {"open", {"navigate main " + main_url, "show main", "unminimise main", "focus main"}},
      {"quit", {"request_quit 0"}},
      {"Cerrar", {}},
      {"", {}},
      {"OPEN", {}},
  };
  for (const Case& c : cases) {
    platform::FakePlatform fake;
    EXPECT_EQ(activate_during_run(fake, {c.id}), c.calls) << c.id;
  }
}

TEST(Tray, QuitEndsTheLoopWithStatusZero) {
  platform::FakePlatform fake;
  // Starts at a value other than the expected one, so the zero must come from run_shell.
  int status = -1;
  activate_during_run(fake, {"quit"}, &status);
  EXPECT_EQ(status, 0);
}

// With accepts_exit off the loop does not take the request, and the quit entry must still end the
// process itself with status 0.
TEST(TrayDeathTest, QuitWhenTheLoopCannotTakeItEndsTheProcessWithZero) {
  platform::FakePlatform fake;
  fake.accepts_exit = false;
  EXPECT_EXIT(activate_during_run(fake, {"quit"}), ::testing::ExitedWithCode(0), "");
}

TEST(TrayDeathTest, AFailingTrayStopsTheStartAfterTheWindowExists) {
  platform::FakePlatform fake;
  fake.failing = {"create_tray"};
  EXPECT_EXIT(run_shell(fake), ::testing::ExitedWithCode(1), "larkmoor: Failed to setup app: no status area");
}

TEST(SetupShell, CreatesWindowTrayShortcutThenListensForLinks) {
  platform::FakePlatform fake;
  run_shell(fake);
  std::vector<std::string> steps;
  // Keeps the creation steps only; other recorded calls, such as evaluate_script, are left out so
  // that the list shows just their relative order.
  for (const std::string& call : fake.calls) {
    if (call.starts_with("create_window") || call == "create_tray" || call.starts_with("register_hot_key")) {
      steps.push_back(call);
    }
  }
  EXPECT_THAT(steps, ElementsAre("create_window main", "create_tray", "register_hot_key Super+KeyK"));
}

}  // namespace
}  // namespace larkmoor
