/*
 * Follows links from the deep-link event, or from the launch arguments, to the platform calls they
 * cause. The fixture builds the application, its main window and the listener in that order, and
 * each delivery returns only the calls it caused. An acceptable link navigates the main window and
 * reveals it, another valid URL only reveals it, and a malformed batch does nothing.
 */
#include "shell/incoming_links.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/fake/fake_platform.hpp"
#include "shell/container_script.hpp"
#include "shell/identity.hpp"
#include "shell/main_window.hpp"
#include "shell/run.hpp"
#include "shell/shell_context.hpp"

namespace larkmoor {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

const std::string kHost(SERVICE_HOST);
const std::vector<std::string> kReveal = {"show main", "unminimise main", "focus main"};

// Navigation comes before the reveal, and the tests compare this order exactly.
std::vector<std::string> open(const std::string& target) {
  std::vector<std::string> calls = {"navigate main " + target};
  calls.insert(calls.end(), kReveal.begin(), kReveal.end());
  return calls;
}

class IncomingLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto builder = AppBuilder::create(fake_);
    ASSERT_TRUE(builder.has_value());
    auto app = std::move(*builder).build(make_shell_context());
    ASSERT_TRUE(app.has_value());
    app_ = std::move(*app);
    ASSERT_TRUE(create_main_window(*app_, build_container_script()));
    install_incoming_link_listener(*app_);
    // Creating the window has already made platform calls, which must not count towards the first
    // delivery.
    fake_.calls.clear();
  }

  // Delivered the way the deep-link facility does: as the event, to every native listener.
  std::vector<std::string> deliver(const nlohmann::json& batch) {
    app_->events().emit("deep-link://new-url", batch);
    // Work posted by the listener has to run before the calls are collected.
    fake_.drain();
    std::vector<std::string> calls = std::move(fake_.calls);
    // A moved-from vector has no specified content, so it is emptied explicitly for the next
    // delivery.
    fake_.calls.clear();
    return calls;
  }

  platform::FakePlatform fake_;
  std::unique_ptr<App> app_;
};

TEST_F(IncomingLinksTest, AcceptableLinksOpenTheirPageOthersOnlyRevealTheWindow) {
  struct Case {
    std::string link;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"larkmoor://app/x?tab=2#top", open("https://" + kHost + "/app/x?tab=2#top")},
      {"larkmoor://signin", open("https://" + kHost + "/signin")},
      {"https://" + kHost + "/owner-portal/settings", open("https://" + kHost + "/owner-portal/settings")},
      {"larkmoor://elsewhere/app", kReveal},
      {"larkmoor:app", kReveal},
      {"http://" + kHost + "/app", kReveal},
      {"https://elsewhere.example/app", kReveal},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(deliver(nlohmann::json::array({c.link})), ElementsAreArray(c.calls)) << c.link;
  }
}

TEST_F(IncomingLinksTest, EveryLinkOfABatchIsActedOnInOrder) {
  // Both links bring their own reveal, so two links give eight calls.
  std::vector<std::string> expected = open("https://" + kHost + "/app/first");
  const auto second = open("https://" + kHost + "/signin");
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_THAT(deliver({"larkmoor://app/first", "larkmoor://signin"}), ElementsAreArray(expected));
}

TEST_F(IncomingLinksTest, AnInvalidBatchIsIgnoredWhole) {
  // The first two batches open with a good link, yet not even the window is revealed: the batch is
  // checked as a whole before any link is acted on.
  const nlohmann::json invalid[] = {
      {"larkmoor://app/x", "not a url"},
      {"larkmoor://app/x", 7},
      nlohmann::json::object({{"url", "larkmoor://app/x"}}),
      "larkmoor://app/x",
      nullptr,
      nlohmann::json::array(),
  };
  for (const nlohmann::json& batch : invalid) {
    EXPECT_THAT(deliver(batch), ElementsAre()) << batch.dump();
  }
}

TEST(DeepLinkFacility, LaunchArgumentsBecomeOneBatchAndReachTheShell) {
  platform::FakePlatform fake;
  // The program name and the option are passed over, leaving the two links in their order.
  fake.launch_args = {"larkmoor", "larkmoor://app/one", "--not-a-link", "larkmoor://app/two"};
  EXPECT_EQ(run_shell(fake), 0);
  const std::string base = "https://" + kHost;
  // The first launch's own links are handled once the window and the listener exist.
  std::vector<std::string> navigations;
  for (const std::string& call : fake.calls) {
    if (call.starts_with("navigate")) {
      navigations.push_back(call);
    }
  }
  EXPECT_THAT(navigations,
              ElementsAre("navigate main " + base + "/app/one", "navigate main " + base + "/app/two"));
}

}  // namespace
}  // namespace larkmoor
