/*
 * Checks which page permissions are granted, refused or put to the user, and how long an answer
 * lasts. The first tests cover the stateless parts: deriving the product's origins, deciding one
 * permission for an origin, and wording the prompt. The session tests send requests through a
 * PagePermissions object, which answers at once where it can and otherwise queues the request
 * behind a single open prompt. They answer that prompt by hand, and look at the remembered answers
 * both through later requests and through state(). The last test runs the whole shell to see that
 * the engine's hooks reach the same policy.
 */
#include "shell/page_permissions.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "platform/fake/fake_platform.hpp"
#include "shell/run.hpp"

namespace larkmoor {
namespace {

using platform::PagePermission;
using platform::PromptAnswer;
using ::testing::ElementsAre;

// An origin as the engine serialises it, with no path or closing slash. The session tests pass it
// to state(), while requests and changes carry full page URLs.
constexpr std::string_view kService = "https://app.example.com";
const std::vector<std::string> kProduct = {std::string(kService)};

// The result lists the main page's origin first, then the panel's if it differs. Two URLs of one
// origin give one entry, and a URL that does not parse adds none, so the list can be empty.
TEST(PagePermissions, TheProductsOriginsAreThoseOfItsPagesPortsIncluded) {
  struct Case {
    std::string_view main_url;
    std::string_view panel_url;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"https://app.example.com/app", "https://app.example.com/app?panel=pelto", {"https://app.example.com"}},
      // A staging host on a port of its own: the port is part of the origin.
      {"https://staging.example.com:8443/app",
       "https://staging.example.com:8443/app?panel=pelto",
       {"https://staging.example.com:8443"}},
      // The scheme's default port is no port; the host is compared as the engine serialises it.
      {"https://APP.example.com:443/app", "https://app.example.com/app#x", {"https://app.example.com"}},
      {"https://app.example.com/app",
       "https://app.example.com:8443/panel",
       {"https://app.example.com", "https://app.example.com:8443"}},
      // An unparsable URL grants nothing, not even the opaque origin every such page shares.
      {"not a url", "https://app.example.com/app", {"https://app.example.com"}},
      {"not a url", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(product_origins(c.main_url, c.panel_url), c.expected) << c.main_url << " " << c.panel_url;
  }
}

// Two things must hold for anything but a refusal: the origin is in the list, and the permission
// is one the policy knows. The origin is compared as a whole string, so neither a shared host with
// another port nor a shared prefix is enough.
TEST(PagePermissions, OnlyTheServiceOriginIsGrantedAndOnlyCaptureIsAsked) {
  struct Case {
    std::string_view origin;
    PagePermission permission;
    PermissionDecision expected;
  };
  const std::vector<Case> cases = {
      {kService, PagePermission::kNotifications, PermissionDecision::kAllow},
      {kService, PagePermission::kClipboardRead, PermissionDecision::kAllow},
      {kService, PagePermission::kCamera, PermissionDecision::kAsk},
      {kService, PagePermission::kMicrophone, PermissionDecision::kAsk},
      {kService, PagePermission::kScreen, PermissionDecision::kAsk},
      {kService, PagePermission::kLocation, PermissionDecision::kDeny},
      {kService, PagePermission::kMidi, PermissionDecision::kDeny},
      {kService, PagePermission::kStorageAccess, PermissionDecision::kDeny},
      {kService, PagePermission::kPointerLock, PermissionDecision::kDeny},
      {kService, PagePermission::kMediaKeys, PermissionDecision::kDeny},
      {kService, PagePermission::kDeviceInfo, PermissionDecision::kDeny},
      {kService, PagePermission::kOther, PermissionDecision::kDeny},
      // Another port, scheme or host is another origin.
      {"https://app.example.com:8443", PagePermission::kNotifications, PermissionDecision::kDeny},
      {"http://app.example.com", PagePermission::kCamera, PermissionDecision::kDeny},
      {"https://evil.example.com", PagePermission::kClipboardRead, PermissionDecision::kDeny},
      {"https://app.example.com.evil.test", PagePermission::kCamera, PermissionDecision::kDeny},
      {"null", PagePermission::kNotifications, PermissionDecision::kDeny},
  };
  for (const Case& c : cases) {
    // No user answer plays a part here: kAsk only says that a question is needed, and the session
    // tests cover what follows from it.
    EXPECT_EQ(decide_page_permission(kProduct, c.origin, c.permission), c.expected)
        << c.origin << " " << static_cast<int>(c.permission);
  }
  // A product on a port of its own, with its panel on another port: both are granted, nothing else is.
  const std::vector<std::string> staging = {"https://staging.example.com:8443",
                                            "https://staging.example.com:9443"};
  EXPECT_EQ(
      decide_page_permission(staging, "https://staging.example.com:8443", PagePermission::kClipboardRead),
      PermissionDecision::kAllow);
  EXPECT_EQ(decide_page_permission(staging, "https://staging.example.com:9443", PagePermission::kCamera),
            PermissionDecision::kAsk);
  // The same host without its port means port 443, which is not in the list.
  EXPECT_EQ(decide_page_permission(staging, "https://staging.example.com", PagePermission::kNotifications),
            PermissionDecision::kDeny);
  // An opaque origin serialises as "null". With no product origins at all it must still be
  // refused, not matched by default.
  EXPECT_EQ(decide_page_permission({}, "null", PagePermission::kNotifications), PermissionDecision::kDeny);
}

// The wording follows a fixed order of screen, camera, microphone, whatever the order of the
// request: the last case asks for microphone, camera and screen and reads the other way round.
// Screen takes the verb "share" and the devices "use", so a mixed request needs both verbs.
TEST(PagePermissions, ThePromptNamesTheHostAndWhatItAsksFor) {
  struct Case {
    std::vector<PagePermission> asked;
    std::string title;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{PagePermission::kCamera}, "Camera", "app.example.com wants to use your camera."},
      {{PagePermission::kMicrophone}, "Microphone", "app.example.com wants to use your microphone."},
      {{PagePermission::kCamera, PagePermission::kMicrophone},
       "Camera and microphone",
       "app.example.com wants to use your camera and microphone."},
      {{PagePermission::kScreen}, "Screen sharing", "app.example.com wants to share your screen."},
      {{PagePermission::kScreen, PagePermission::kMicrophone},
       "Screen sharing and microphone",
       "app.example.com wants to share your screen and use your microphone."},
      {{PagePermission::kScreen, PagePermission::kCamera},
       "Screen sharing and camera",
       "app.example.com wants to share your screen and use your camera."},
      {{PagePermission::kMicrophone, PagePermission::kCamera, PagePermission::kScreen},
       "Screen sharing, camera and microphone",
       "app.example.com wants to share your screen and use your camera and microphone."},
  };
  for (const Case& c : cases) {
    const platform::UserPrompt prompt = permission_prompt("Larkmoor", "app.example.com", c.asked);
    EXPECT_EQ(prompt.title, c.title);
    EXPECT_EQ(prompt.message, c.message);
    EXPECT_EQ(prompt.detail, "Your answer holds until you quit Larkmoor.");
    EXPECT_EQ(prompt.allow_label, "Allow");
    EXPECT_EQ(prompt.deny_label, "Block");
  }
}

// One PagePermissions object lives through each test, so answers given early in a test shape the
// later requests. Each test starts with none remembered.
class PagePermissionsSession : public ::testing::Test {
 protected:
  // Decides one request of a page at `url` and returns a slot the answer lands in.
  std::shared_ptr<std::optional<bool>> ask(std::vector<PagePermission> asked,
                                           std::string url = "https://app.example.com/app/call",
                                           std::string label = "main") {
    // The callback shares ownership of the slot, so it can be filled after the test has dropped
    // its own pointer. An empty slot means that the request is still waiting; `*ask(...)` compared
    // with a bool therefore also checks that the answer came during the call.
    auto answer = std::make_shared<std::optional<bool>>();
    permissions.decide(platform::PermissionRequest{std::move(label), std::move(url), std::move(asked)},
                       [answer](bool allowed) {
                         ASSERT_FALSE(answer->has_value()) << "answered twice";
                         *answer = allowed;
                       });
    return answer;
  }
  // Plays the user answering the prompt at `index`, counted from the first one ever shown.
  // Answered prompts stay in the list, so the indexes do not shift.
  void answer_prompt(std::size_t index, PromptAnswer answer) {
    ASSERT_LT(index, fake.prompts.size());
    ASSERT_TRUE(fake.prompts[index].second) << "answered already";
    // The callback is moved out before it is called. This marks the prompt as answered for the
    // check above, and keeps the running callback out of fake.prompts, to which it may add the
    // next prompt.
    std::exchange(fake.prompts[index].second, nullptr)(answer);
  }

  // Declared before `permissions`, which is built with it and so must be destroyed first.
  platform::FakePlatform fake;
  PagePermissions permissions{fake, kProduct, "Larkmoor"};
};

// Nothing here may open a prompt. A request is granted at once only if each of its parts is, and
// an empty request, which has no part to grant, is refused.
TEST_F(PagePermissionsSession, WhatNeedsNoQuestionIsAnsweredAtOnce) {
  EXPECT_EQ(*ask({PagePermission::kNotifications}), true);
  EXPECT_EQ(*ask({PagePermission::kClipboardRead}), true);
  EXPECT_EQ(*ask({PagePermission::kLocation}), false);
  EXPECT_EQ(*ask({}), false);
  // Another origin is never asked about, not even for the camera.
  EXPECT_EQ(*ask({PagePermission::kCamera}, "https://elsewhere.example.com/"), false);
  EXPECT_EQ(*ask({PagePermission::kNotifications}, "about:blank"), false);
  // One refused part refuses the whole request, without asking about the rest.
  EXPECT_EQ(*ask({PagePermission::kCamera, PagePermission::kLocation}), false);
  // Checked at the end so that it covers each request above, including the one for camera and
  // location, where the camera alone would have asked.
  EXPECT_TRUE(fake.prompts.empty());
  EXPECT_THAT(permissions.notification_origins(), ElementsAre("https://app.example.com"));
}

// Answers are kept per permission, not per request or page: the camera's Allow also serves another
// path of the same origin, and is taken out of the later joint question.
TEST_F(PagePermissionsSession, TheUsersAnswerHoldsForTheSession) {
  auto camera = ask({PagePermission::kCamera});
  ASSERT_EQ(fake.prompts.size(), 1u);
  EXPECT_EQ(fake.calls.back(), "ask_user main Camera");
  EXPECT_EQ(fake.prompts[0].first.message, "app.example.com wants to use your camera.");
  EXPECT_FALSE(camera->has_value());
  answer_prompt(0, PromptAnswer::kAllow);
  EXPECT_EQ(*camera, true);
  EXPECT_EQ(*ask({PagePermission::kCamera}, "https://app.example.com/app/other"), true);

  // Camera and microphone together: only the microphone is asked about.
  auto both = ask({PagePermission::kCamera, PagePermission::kMicrophone});
  ASSERT_EQ(fake.prompts.size(), 2u);
  EXPECT_EQ(fake.prompts[1].first.title, "Microphone");
  answer_prompt(1, PromptAnswer::kDeny);
  // The request needs both parts, so the refused microphone refuses it although the camera is
  // allowed.
  EXPECT_EQ(*both, false);
  EXPECT_EQ(*ask({PagePermission::kMicrophone}), false);
  // The joint refusal leaves the camera's own answer as it was.
  EXPECT_EQ(*ask({PagePermission::kCamera}), true);
  EXPECT_EQ(fake.prompts.size(), 2u);
}

// A change overwrites the remembered answer, or stores one where there was none, and takes effect
// on the next request without a prompt. It names a page by its URL, and only the origin counts:
// the block comes from /app/call and the later allow from the root page, yet both act on the same
// answer.
TEST_F(PagePermissionsSession, AnAnswerChangedFromTheWindowHoldsFromThenOn) {
  using platform::PermissionChange;
  auto camera = ask({PagePermission::kCamera});
  answer_prompt(0, PromptAnswer::kAllow);
  ASSERT_EQ(*camera, true);

  permissions.change(
      PermissionChange{"main", "https://app.example.com/app/call", PagePermission::kCamera, false});
  EXPECT_EQ(*ask({PagePermission::kCamera}), false);
  // The query follows the change too, so a page reading the state sees what its next request would
  // get.
  EXPECT_EQ(permissions.state(kService, PagePermission::kCamera), platform::PermissionState::kDenied);
  permissions.change(PermissionChange{"main", "https://app.example.com/", PagePermission::kCamera, true});
  EXPECT_EQ(*ask({PagePermission::kCamera}), true);
  // A device never asked about can be blocked ahead of its question, which then never comes.
  permissions.change(
      PermissionChange{"main", "https://app.example.com/", PagePermission::kMicrophone, false});
  EXPECT_EQ(*ask({PagePermission::kMicrophone}), false);
  // Still only the prompt from the start of the test: the changes have answered the rest.
  EXPECT_EQ(fake.prompts.size(), 1u);

  // Nothing else can be changed: not for another origin, not what the policy decides by itself.
  permissions.change(
      PermissionChange{"main", "https://elsewhere.example.com/", PagePermission::kCamera, true});
  // A stored answer must not widen the policy: the origin is refused before answers matter.
  EXPECT_EQ(*ask({PagePermission::kCamera}, "https://elsewhere.example.com/"), false);
  permissions.change(PermissionChange{"main", "https://app.example.com/", PagePermission::kLocation, true});
  EXPECT_EQ(*ask({PagePermission::kLocation}), false);
  permissions.change(
      PermissionChange{"main", "https://app.example.com/", PagePermission::kNotifications, false});
  // The reverse also holds: a permission granted by the policy cannot be turned off by a change.
  EXPECT_EQ(*ask({PagePermission::kNotifications}), true);
}

// state() must agree with decide() without opening a prompt: kPrompt stands for a request that
// would ask, and the other two for one answered at once.
TEST_F(PagePermissionsSession, AQueryReadsAsTheNextRequestWouldBeAnswered) {
  using platform::PermissionState;
  // Reads the four in a fixed order: notifications, camera, microphone, location. The first and
  // last are settled by the policy, and the middle two depend on the user's answers.
  const auto states = [this](std::string_view origin) {
    return std::vector{permissions.state(origin, PagePermission::kNotifications),
                       permissions.state(origin, PagePermission::kCamera),
                       permissions.state(origin, PagePermission::kMicrophone),
                       permissions.state(origin, PagePermission::kLocation)};
  };
  EXPECT_THAT(states(kService), ElementsAre(PermissionState::kGranted, PermissionState::kPrompt,
                                            PermissionState::kPrompt, PermissionState::kDenied));
  auto camera = ask({PagePermission::kCamera});
  answer_prompt(0, PromptAnswer::kAllow);
  auto microphone = ask({PagePermission::kMicrophone});
  answer_prompt(1, PromptAnswer::kDeny);
  EXPECT_THAT(states(kService), ElementsAre(PermissionState::kGranted, PermissionState::kGranted,
                                            PermissionState::kDenied, PermissionState::kDenied));
  // The camera was allowed above, but for the service origin only, and even notifications are
  // refused elsewhere.
  EXPECT_THAT(states("https://elsewhere.example.com"),
              ElementsAre(PermissionState::kDenied, PermissionState::kDenied, PermissionState::kDenied,
                          PermissionState::kDenied));
}

// Dismissing gives the page a refusal but stores nothing, so the same request opens a second
// prompt, whose Allow is then taken.
TEST_F(PagePermissionsSession, ADismissedPromptRefusesOnlyThatRequest) {
  auto first = ask({PagePermission::kScreen});
  answer_prompt(0, PromptAnswer::kDismissed);
  EXPECT_EQ(*first, false);
  auto second = ask({PagePermission::kScreen});
  ASSERT_EQ(fake.prompts.size(), 2u);
  answer_prompt(1, PromptAnswer::kAllow);
  EXPECT_EQ(*second, true);
}

// Requests behind the open prompt are looked at again once it is answered. Allowing the camera
// settles `first` and `same` together; `other` still lacks an answer, so it opens the second
// prompt.
TEST_F(PagePermissionsSession, OnePromptAtATimeAndAnAnswerCoversTheRequestsWaiting) {
  auto first = ask({PagePermission::kCamera});
  auto same = ask({PagePermission::kCamera});
  auto other = ask({PagePermission::kMicrophone});
  ASSERT_EQ(fake.prompts.size(), 1u);
  answer_prompt(0, PromptAnswer::kAllow);
  EXPECT_EQ(*first, true);
  EXPECT_EQ(*same, true);  // the answer covers it: never asked twice
  EXPECT_FALSE(other->has_value());
  ASSERT_EQ(fake.prompts.size(), 2u);
  EXPECT_EQ(fake.prompts[1].first.title, "Microphone");
  answer_prompt(1, PromptAnswer::kDeny);
  EXPECT_EQ(*other, false);
}

// The bound counts requests, not distinct permissions: one camera request and kMaxWaiting - 1 for
// the microphone fill the queue, although two prompts are enough to answer them all.
TEST_F(PagePermissionsSession, APageThatAsksWithoutEndIsRefusedBeyondTheQueue) {
  // kMaxWaiting requests wait, the one being asked among them; the next is refused at once.
  std::vector<std::shared_ptr<std::optional<bool>>> waiting;
  waiting.push_back(ask({PagePermission::kCamera}));
  while (waiting.size() < PagePermissions::kMaxWaiting) {
    waiting.push_back(ask({PagePermission::kMicrophone}));
  }
  EXPECT_TRUE(std::ranges::none_of(waiting, [](const auto& answer) { return answer->has_value(); }));
  EXPECT_EQ(*ask({PagePermission::kMicrophone}), false);
  // A permission that nobody has asked for yet gets no place either once the queue is full.
  EXPECT_EQ(*ask({PagePermission::kScreen}), false);
  EXPECT_EQ(fake.prompts.size(), 1u);
  answer_prompt(0, PromptAnswer::kAllow);
  ASSERT_EQ(fake.prompts.size(), 2u);
  answer_prompt(1, PromptAnswer::kAllow);
  // An empty slot counts as false here, so this also proves that no request was left waiting. The
  // two refused above are not in the list.
  EXPECT_TRUE(std::ranges::all_of(waiting, [](const auto& answer) { return answer->value_or(false); }));
  EXPECT_EQ(fake.prompts.size(), 2u);
  // Once answered, the queue has room again.
  auto screen = ask({PagePermission::kScreen});
  EXPECT_EQ(fake.prompts.size(), 3u);
  EXPECT_FALSE(screen->has_value());
}

// An open prompt must not outlive the page that caused it, or the user would be answering for a
// page that has gone. Only a new document of another origin in the asking window, or the end of
// that window, withdraws it.
TEST_F(PagePermissionsSession, APromptGoesWithThePageThatAsked) {
  using Kind = platform::WindowEvent::Kind;
  struct Case {
    std::string what;
    platform::WindowEvent event;
    bool withdrawn;
  };
  const std::vector<Case> cases = {
      {"another origin",
       {Kind::kDocumentCommitted, "main", {}, {}, 1.0, {}, "https://elsewhere.example/"},
       true},
      {"another port",
       {Kind::kDocumentCommitted, "main", {}, {}, 1.0, {}, "https://app.example.com:8443/app"},
       true},
      {"a local page", {Kind::kDocumentCommitted, "main", {}, {}, 1.0, {}, "about:blank"}, true},
      {"the window closed", {Kind::kDestroyed, "main", {}, {}, 1.0, {}, {}}, true},
      {"the same origin",
       {Kind::kDocumentCommitted, "main", {}, {}, 1.0, {}, "https://app.example.com/app/x"},
       false},
      {"another window",
       {Kind::kDocumentCommitted, "third", {}, {}, 1.0, {}, "https://elsewhere.example/"},
       false},
      {"not a page change", {Kind::kFocused, "main", {}, {}, 1.0, {}, {}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new platform and session for each case, since prompts, recorded calls and remembered
    // answers would otherwise carry over.
    platform::FakePlatform platform;
    PagePermissions session{platform, kProduct, "Larkmoor"};
    // One slot for each request, in the order they are made below.
    std::vector<std::optional<bool>> answers(3);
    const auto request = [&](std::string label, PagePermission permission, std::size_t slot) {
      session.decide(
          platform::PermissionRequest{std::move(label), "https://app.example.com/app", {permission}},
          [&answers, slot](bool allowed) { answers[slot] = allowed; });
    };
    request("main", PagePermission::kCamera, 0);       // asked
    request("main", PagePermission::kMicrophone, 1);   // waits behind it, from the same page
    request("other", PagePermission::kMicrophone, 2);  // waits, from another window
    ASSERT_EQ(platform.prompts.size(), 1u);

    // For a page that has gone, this one call refuses the open request and the waiting one from
    // the same window, then moves on to the next in the queue.
    session.page_changed(c.event);
    if (!c.withdrawn) {
      // Events that leave the page in place change nothing: all three still wait, and the prompt
      // can still be answered.
      EXPECT_THAT(answers, ElementsAre(std::nullopt, std::nullopt, std::nullopt));
      EXPECT_TRUE(platform.prompts[0].second);
      continue;
    }
    // The last recorded call is the next question, so the old prompt was withdrawn before the new
    // one was shown, and the other window's request kept its place.
    EXPECT_EQ(platform.calls.back(), "ask_user other Microphone");
    EXPECT_TRUE(std::ranges::count(platform.calls, "withdraw_prompt 0") == 1);
    EXPECT_THAT(answers, ElementsAre(false, false, std::nullopt));
    // Refused for that page only: the next page is asked again.
    EXPECT_EQ(session.state(kService, PagePermission::kCamera), platform::PermissionState::kPrompt);
    // The microphone is still undecided too, although its request from the main window was refused
    // while it waited.
    EXPECT_EQ(session.state(kService, PagePermission::kMicrophone), platform::PermissionState::kPrompt);
    ASSERT_EQ(platform.prompts.size(), 2u);
    // Taken out before the call, as in answer_prompt, since answering can change the list of
    // prompts.
    std::exchange(platform.prompts[1].second, nullptr)(PromptAnswer::kAllow);
    EXPECT_EQ(answers[2], true);
  }
}

// Checks the wiring and not the rules: the shell must fill in each hook of the engine, and all of
// them must share one PagePermissions. The hooks are called after run_shell has returned, so they
// have to remain usable beyond the loop.
TEST(PagePermissionsInTheShell, TheEngineIsToldTheServiceOriginAndAsksTheShell) {
  platform::FakePlatform fake;
  run_shell(fake);
  EXPECT_THAT(fake.engine.notification_origins, ElementsAre("https://localhost"));
  ASSERT_TRUE(fake.engine.on_window_event);
  ASSERT_TRUE(fake.engine.on_permission_request);
  std::optional<bool> answer;
  fake.engine.on_permission_request(
      platform::PermissionRequest{"main", "https://localhost/app", {PagePermission::kClipboardRead}},
      [&answer](bool allowed) { answer = allowed; });
  // The clipboard needs no question, so the callback has already run when the hook returns.
  EXPECT_EQ(answer, true);
  EXPECT_FALSE(fake.engine.mock_capture_devices);
  // The window's own way to change an answer reaches the same policy.
  ASSERT_TRUE(fake.engine.on_permission_change);
  ASSERT_TRUE(fake.engine.on_permission_query);
  EXPECT_EQ(fake.engine.on_permission_query("https://localhost", PagePermission::kCamera),
            platform::PermissionState::kPrompt);
  // The change goes in through one hook and is read back through another, from kPrompt to kDenied,
  // which shows that both use the same state.
  fake.engine.on_permission_change({"main", "https://localhost/app", PagePermission::kCamera, false});
  EXPECT_EQ(fake.engine.on_permission_query("https://localhost", PagePermission::kCamera),
            platform::PermissionState::kDenied);
}

}  // namespace
}  // namespace larkmoor
