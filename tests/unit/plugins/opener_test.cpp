// The opener: its URL scope, and how it decides a page's requests for another window on the fake platform.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "platform/fake/fake_platform.hpp"
#include "plugins/opener/opener_plugin.hpp"
#include "plugins/opener/url_scope.hpp"
#include "shell/shell_context.hpp"

namespace larkmoor {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

// ---- URL scope -----------------------------------------------------------------------------------------

struct ScopeCase {
  const char* name;
  // The application the call asks for; nullopt leaves the choice to the desktop's default.
  std::optional<std::string> with;
  const char* url;
  bool admitted;
};

TEST(OpenerUrlScope, GrantedEntriesAdmitWebMailAndPhoneLinksWithoutAnApplication) {
  // None of these entries has an "app" key, and such an entry admits only calls that name no
  // application. That is why the firefox case fails although its URL matches the first pattern.
  const acl::ScopeEntries granted = {
      {{"url", "https://*"}}, {{"url", "http://*"}}, {{"url", "mailto:*"}}, {{"url", "tel:*"}}};
  const ScopeCase cases[] = {
      {"https", std::nullopt, "https://example.com/a/b?c#d", true},
      {"http", std::nullopt, "http://example.com", true},
      {"mailto", std::nullopt, "mailto:someone@example.com", true},
      {"tel", std::nullopt, "tel:+441234", true},
      {"the glob spans slashes", std::nullopt, "https://x/y/z/", true},
      {"case matters", std::nullopt, "HTTPS://example.com/", false},
      {"file", std::nullopt, "file:///etc/passwd", false},
      {"leading space", std::nullopt, " https://example.com/", false},
      {"scheme only half there", std::nullopt, "https:/example.com", false},
      {"named application", "firefox", "https://example.com/", false},
  };
  for (const ScopeCase& c : cases) {
    EXPECT_EQ(opener::check_open_url(c.url, c.with, granted, {}).has_value(), c.admitted) << c.name;
  }
}

// The second URL matches the granted pattern, so it is the application that gets it refused, and
// the message then ends with the application's name.
TEST(OpenerUrlScope, RefusalNamesTheUrlAndTheApplication) {
  const acl::ScopeEntries granted = {{{"url", "https://*"}}};
  EXPECT_EQ(opener::check_open_url("file:///x", std::nullopt, granted, {}).error(),
            "Not allowed to open url file:///x");
  EXPECT_EQ(opener::check_open_url("https://a/", std::string("firefox"), granted, {}).error(),
            "Not allowed to open url https://a/ with firefox");
}

TEST(OpenerUrlScope, ProgramConditionsAndDenyingEntries) {
  const acl::ScopeEntries allow = {{{"url", "https://any/*"}, {"app", true}},
                                   {{"url", "https://none/*"}, {"app", false}},
                                   {{"url", "https://fox/*"}, {"app", "firefox"}},
                                   {{"url", "https://[ab]?/*"}},
                                   {{"url", 5}},
                                   "https://*",
                                   nullptr};
  const acl::ScopeEntries deny = {{{"url", "https://any/secret*"}, {"app", true}}};
  const ScopeCase cases[] = {
      {"true admits no application", std::nullopt, "https://any/x", true},
      {"true admits any application", "vlc", "https://any/x", true},
      {"a denying entry wins", std::nullopt, "https://any/secret/1", false},
      {"false admits nothing", std::nullopt, "https://none/x", false},
      {"a name admits that application", "firefox", "https://fox/x", true},
      {"a name admits no other", "chromium", "https://fox/x", false},
      {"a name does not admit a call without one", std::nullopt, "https://fox/x", false},
      {"bracket and question mark", std::nullopt, "https://b7/x", true},
      {"bracket outside the set", std::nullopt, "https://c7/x", false},
      {"entries of other shapes admit nothing", std::nullopt, "https://else/", false},
  };
  for (const ScopeCase& c : cases) {
    EXPECT_EQ(opener::check_open_url(c.url, c.with, allow, deny).has_value(), c.admitted) << c.name;
  }
}

// ---- Requests for another window ---------------------------------------------------------------------

class NewWindowRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    auto builder = AppBuilder::create(fake_);
    ASSERT_TRUE(builder.has_value());
    // The plugin has to be registered before build(), which consumes the builder.
    builder->plugin(make_opener_plugin());
    auto built = std::move(*builder).build(make_shell_context());
    ASSERT_TRUE(built.has_value());
    app_ = std::move(*built);
    // Control comes back from run() on the fake platform, so each test starts with the request
    // handler in place and can call it directly.
    app_->run();
  }

  // What the application answered, and the URIs it had the desktop open.
  bool decide(std::string label, std::string url, std::string page_url, bool modifier_click = false) {
    // Plays the engine's part by calling the handler it would call. True means the application has
    // dealt with the request, by opening the URL or by dropping it; false leaves the engine to its
    // usual course.
    return fake_.engine.on_new_window_request(
        platform::NewWindowRequest{std::move(label), std::move(url), std::move(page_url), modifier_click});
  }

  // Declared before app_, so it is destroyed after it: the application is built on this platform
  // and must not outlive it.
  platform::FakePlatform fake_;
  std::unique_ptr<App> app_;
};

constexpr const char* kRemotePage = "https://localhost/app";
constexpr const char* kLocalPage = "shell://localhost/index.html";

TEST_F(NewWindowRequests, RemotePagesSendOutsideLinksToTheDefaultApplicationAndDropTheRest) {
  struct Case {
    const char* url;
    const char* opened;  // null: nothing opens
  };
  const Case cases[] = {
      {"https://example.com/help", "https://example.com/help"},
      {"http://example.com", "http://example.com/"},
      {"HTTPS://Example.COM/Path", "https://example.com/Path"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"tel:+441234567890", "tel:+441234567890"},
      {"javascript:alert(1)", nullptr},
      {"file:///etc/passwd", nullptr},
      {"data:text/html,<b>x</b>", nullptr},
      {"blob:https://localhost/0b6d", nullptr},
      {"ftp://example.com/file", nullptr},
      {"larkmoor://app/settings", nullptr},
      {"shell://localhost/index.html", nullptr},
      {"about:blank", nullptr},
      {"", nullptr},
      {"not a url", nullptr},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so the list below shows what this one URL caused.
    fake_.opened_uris.clear();
    // The answer is true for dropped URLs as well; false would hand them back to the engine.
    EXPECT_TRUE(decide("main", c.url, kRemotePage)) << c.url;
    if (c.opened == nullptr) {
      EXPECT_THAT(fake_.opened_uris, IsEmpty()) << c.url;
    } else {
      EXPECT_THAT(fake_.opened_uris, ElementsAre(Pair(c.opened, std::nullopt))) << c.url;
    }
  }
  // The fixture creates no window of its own, so an empty list shows that no request was answered
  // with a new one.
  EXPECT_THAT(fake_.windows, IsEmpty());
}

// The modifier changes only the answer for links that are not sent outside. An ftp or shell link
// gets true and is dropped without it, but gets false with it, so the engine loads it. A web link
// still goes to the desktop, even when it differs from the page's address only in port and path.
TEST_F(NewWindowRequests, ModifierClicksOnOtherLinksLoadAsUsual) {
  EXPECT_TRUE(decide("main", "https://localhost:8443/second", kRemotePage, true));
  EXPECT_FALSE(decide("main", "ftp://example.com/", kRemotePage, true));
  EXPECT_FALSE(decide("main", "shell://localhost/other.html", kRemotePage, true));
  EXPECT_THAT(fake_.opened_uris, ElementsAre(Pair("https://localhost:8443/second", std::nullopt)));
}

// The answer depends on both the window label and the page's address. The same https link is left
// to the engine for a local page in "main", but goes to the desktop for a local page in "other"
// and when the page address is empty.
TEST_F(NewWindowRequests, PagesWithTheLinkScriptKeepTheEnginesCourse) {
  // Local pages of "main" are granted open_url: their script takes the links it should.
  EXPECT_FALSE(decide("main", "https://example.com/", kLocalPage));
  EXPECT_FALSE(decide("main", "https://example.com/", kLocalPage, true));
  EXPECT_THAT(fake_.opened_uris, IsEmpty());
  // A local page in another window is granted nothing, so it has no script either.
  EXPECT_TRUE(decide("other", "https://example.com/", kLocalPage));
  // Nothing committed yet: nobody's page.
  EXPECT_TRUE(decide("main", "https://example.com/early", ""));
  // The list was not cleared in between, so it covers all four requests of this test: the first
  // two opened nothing.
  EXPECT_THAT(fake_.opened_uris, ElementsAre(Pair("https://example.com/", std::nullopt),
                                             Pair("https://example.com/early", std::nullopt)));
}

}  // namespace
}  // namespace larkmoor
