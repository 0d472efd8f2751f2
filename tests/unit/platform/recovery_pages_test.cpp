/*
 * Renders recovery pages as HTML and searches the text for what has to be there and what must not
 * be, then checks the helpers around them. page_of builds a page with usual values, and a test
 * overrides the fields it is about. action_of reads back the form's address, which shows whether a
 * page offers its action and where that leads. recovery_action covers the other direction, telling
 * from a requested address which button was pressed.
 */
#include "platform/recovery_pages.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/html_escape.hpp"

namespace larkmoor::platform {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// The script and escaping tests loop over this list, so a new kind has to be added here to be
// covered by them.
constexpr RecoveryPageKind kKinds[] = {RecoveryPageKind::kCrashed, RecoveryPageKind::kNoNetwork,
                                       RecoveryPageKind::kServiceDown, RecoveryPageKind::kNotSecure};

// Fields not set here keep their defaults, so a test sees no detail, attempt or waiting time
// unless it sets one.
RecoveryPage page_of(RecoveryPageKind kind, std::string_view url = "https://localhost/app",
                     std::string_view name = "Larkmoor") {
  RecoveryPage page;
  page.kind = kind;
  page.application_name = name;
  page.page_url = url;
  return page;
}

// The action attribute of the page's form, or nothing without one.
std::string action_of(const std::string& html) {
  // Matches the tag's attribute order and quoting to the letter. If the markup changes, action_of
  // returns an empty string, which other tests read as a page without a form.
  const std::string marker = "<form method=\"get\" action=\"";
  const auto start = html.find(marker);
  if (start == std::string::npos) {
    return {};
  }
  const auto begin = start + marker.size();
  // Stopping at the next quote works because a quote inside the address is escaped. The result is
  // still HTML, so an & in the address reads as &amp; here.
  return html.substr(begin, html.find('"', begin) - begin);
}

TEST(RecoveryPage, SaysWhatHappenedInTheProductsNameWithItsOneAction) {
  struct Case {
    RecoveryPageKind kind;
    const char* heading;
    const char* button;  // the one button, by its id
  };
  const Case cases[] = {
      {RecoveryPageKind::kCrashed, "<h1>Larkmoor stopped working</h1>", "try-again"},
      {RecoveryPageKind::kNoNetwork, "<h1>No network connection</h1>", "try-again"},
      {RecoveryPageKind::kServiceDown, "<h1>Larkmoor cannot be reached</h1>", "try-again"},
      {RecoveryPageKind::kNotSecure, "<h1>This connection is not private</h1>", "copy-details"},
  };
  for (const Case& c : cases) {
    const std::string html = recovery_page(page_of(c.kind));
    EXPECT_THAT(html, HasSubstr(c.heading));
    EXPECT_THAT(html, HasSubstr("Larkmoor"));
    // This proves that a button exists. The comparison of find and rfind below only rules out a
    // second one, as both also agree when there is none.
    EXPECT_THAT(html, HasSubstr(std::string("<button type=\"submit\" id=\"") + c.button + "\""));
    EXPECT_THAT(html, HasSubstr(" autofocus>")) << c.heading;
    // A page has one button, and no link to follow.
    EXPECT_EQ(html.find("<button"), html.rfind("<button")) << c.heading;
    EXPECT_THAT(html, Not(HasSubstr("<a ")));
    EXPECT_EQ(action_of(html), "https://localhost/app") << c.heading;
  }
  // Trying again cannot get past a certificate the engine refuses.
  EXPECT_THAT(recovery_page(page_of(RecoveryPageKind::kNotSecure)), Not(HasSubstr("Try again</button>")));
}

TEST(RecoveryPage, ServicePageSaysWhenItTriesAgainAndHowTheLastAttemptWent) {
  struct Case {
    const char* name;
    bool trying;
    bool failed_again;
    std::optional<std::chrono::seconds> next_try;
    const char* says;
    bool button_enabled;
  };
  // The leading > ties the text to the start of its element, so the first failure cannot have
  // "Still no answer." in front. In the last row trying wins over failed_again: the status speaks
  // of the attempt alone, and the button is disabled while it runs.
  const Case cases[] = {
      {"first failure", false, false, 5s, ">Trying again in 5 seconds.</p>", true},
      {"after a failed attempt", false, true, 10s, ">Still no answer. Trying again in 10 seconds.</p>", true},
      {"a long wait", false, true, 300s, "Trying again in 5 minutes.", true},
      {"an attempt under way", true, true, std::nullopt, ">Trying to connect…</p>", false},
  };
  for (const Case& c : cases) {
    RecoveryPage page = page_of(RecoveryPageKind::kServiceDown);
    page.trying = c.trying;
    page.failed_again = c.failed_again;
    page.next_try = c.next_try;
    const std::string html = recovery_page(page);
    EXPECT_THAT(html, HasSubstr(c.says)) << c.name;
    EXPECT_THAT(html, HasSubstr("role=\"status\"")) << c.name;
    EXPECT_THAT(html, HasSubstr(c.button_enabled ? "autofocus>Try again" : "disabled>Try again")) << c.name;
  }
}

TEST(RecoveryPage, OtherPagesSayWhatCameOfTheirAction) {
  RecoveryPage offline = page_of(RecoveryPageKind::kNoNetwork);
  offline.failed_again = true;
  EXPECT_THAT(recovery_page(offline), HasSubstr(">Still no network.</p>"));
  RecoveryPage copied = page_of(RecoveryPageKind::kNotSecure);
  copied.details_copied = true;
  EXPECT_THAT(recovery_page(copied), HasSubstr(">The details are copied.</p>"));
  // Without an outcome to report, the status element is left out altogether rather than left
  // empty.
  EXPECT_THAT(recovery_page(page_of(RecoveryPageKind::kNotSecure)), Not(HasSubstr("role=\"status\"")));
}

// Up to 89 s the text counts seconds, and from 90 s it gives rounded minutes: 90 s is one and a
// half and reads 2, 160 s is about 2.7 and reads 3. A wait of zero still reads as 1 second.
TEST(NextTryText, CountsSecondsThenMinutes) {
  struct Case {
    std::chrono::seconds wait;
    const char* text;
  };
  const Case cases[] = {
      {0s, "Trying again in 1 second."},    {1s, "Trying again in 1 second."},
      {5s, "Trying again in 5 seconds."},   {89s, "Trying again in 89 seconds."},
      {90s, "Trying again in 2 minutes."},  {160s, "Trying again in 3 minutes."},
      {300s, "Trying again in 5 minutes."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(next_try_text(c.wait), c.text) << c.wait.count();
  }
}

TEST(RecoveryPage, IsSelfContainedAndRunsNoScript) {
  for (const RecoveryPageKind kind : kKinds) {
    const std::string html = recovery_page(page_of(kind));
    EXPECT_THAT(html, Not(HasSubstr("<script")));
    EXPECT_THAT(html, Not(HasSubstr("src=")));
    EXPECT_THAT(html, Not(HasSubstr("<link")));
    EXPECT_THAT(html, Not(HasSubstr("url(")));
    EXPECT_THAT(html, Not(HasSubstr("@import")));
    // The policy makes the engine refuse scripts, images and other fetches, and allows inline
    // styles alone. Form submission does not fall under default-src, so the page's button still
    // works.
    EXPECT_THAT(html, HasSubstr("content=\"default-src 'none'; style-src 'unsafe-inline'\""));
  }
}

TEST(RecoveryPage, EscapesEverythingThatComesFromOutside) {
  // Between them the addresses try to close an attribute, open a tag and add an event handler. The
  // second already holds an entity, which has to be escaped again to be shown as it was.
  const char* const hostile_urls[] = {
      "https://localhost/app?q=\"><script>alert(1)</script>",
      "https://localhost/app?a=1&b=2&amp;c='x'",
      "https://localhost/<img src=x onerror=alert(1)>",
      "https://localhost/app#\" autofocus onfocus=\"alert(1)",
  };
  for (const char* url : hostile_urls) {
    for (const RecoveryPageKind kind : kKinds) {
      RecoveryPage page = page_of(kind, url, "Lark<b>moor</b> & \"Co\" {host}");
      page.detail = "<script>alert(2)</script>";
      const std::string html = recovery_page(page);
      // Each address above holds at least one character that escaping changes. One without any
      // would fail here, since its escaped form, required further down, would be the same text.
      EXPECT_THAT(html, Not(HasSubstr(url)));
      EXPECT_THAT(html, Not(HasSubstr("<script")));
      EXPECT_THAT(html, Not(HasSubstr("<img")));
      EXPECT_THAT(html, Not(HasSubstr("<b>")));
      EXPECT_THAT(html, Not(HasSubstr("\" onfocus")));
      EXPECT_THAT(html, HasSubstr(escape_html(url)));
      EXPECT_THAT(html, HasSubstr(escape_html(page.detail)));
      // The name is put in as it is, braces and all: no placeholder of its own is filled in.
      EXPECT_THAT(html, HasSubstr("Lark&lt;b&gt;moor&lt;/b&gt; &amp; &quot;Co&quot; {host}"));
      // The form's address is checked apart from the visible text because it is where the button
      // leads: it has to stay on the original host and hold no raw markup.
      const std::string action = action_of(html);
      EXPECT_THAT(action, Not(HasSubstr("<")));
      EXPECT_THAT(action, Not(HasSubstr("'")));
      EXPECT_TRUE(action.starts_with("https://localhost/")) << action;
    }
  }
}

TEST(RecoveryPage, BoundsTheEnginesWordsAtACharactersStart) {
  RecoveryPage page = page_of(RecoveryPageKind::kServiceDown);
  // In UTF-8 the é takes bytes 300 and 301, so a cut after 300 bytes would split it. The whole
  // character has to go, which leaves the 299 x's followed directly by the closing tag.
  const std::string kept(299, 'x');
  std::string detail = kept;
  detail += "é";
  detail.append(100, 'y');
  page.detail = detail;
  const std::string html = recovery_page(page);
  std::string expected = "<p class=\"detail\">";
  expected += kept;
  expected += "</p>";
  EXPECT_THAT(html, HasSubstr(expected));
  EXPECT_THAT(html, Not(HasSubstr("é")));
  // Two y's, because a single one also occurs in the page's own words, such as "Try again".
  EXPECT_THAT(html, Not(HasSubstr("yy")));
}

TEST(RecoveryPage, OffersTryAgainOnlyForHttpAndHttpsPages) {
  struct Case {
    const char* url;
    const char* action;  // no try-again button when empty
  };
  const Case cases[] = {
      {"https://localhost/app?a=1&b=2", "https://localhost/app?a=1&amp;b=2"},
      {"http://localhost:8080/x", "http://localhost:8080/x"},
      {"shell://localhost/index.html", ""},
      {"javascript:alert(1)", ""},
      {"data:text/html,hello", ""},
      {"about:blank", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    // kNotSecure is left out because its button copies the details and does not try again,
    // whatever the address.
    for (const RecoveryPageKind kind :
         {RecoveryPageKind::kCrashed, RecoveryPageKind::kNoNetwork, RecoveryPageKind::kServiceDown}) {
      const std::string html = recovery_page(page_of(kind, c.url));
      EXPECT_EQ(action_of(html), c.action) << c.url;
      // The page is still drawn for such an address, but without the form or any mention of trying
      // again.
      if (*c.action == '\0') {
        EXPECT_THAT(html, Not(HasSubstr("Try again"))) << c.url;
      }
    }
  }
}

TEST(RecoveryPage, NotSecureNamesTheHost) {
  struct Case {
    const char* url;
    const char* host;
  };
  const Case cases[] = {
      {"https://127.0.0.1:8443/second", "127.0.0.1"},
      {"https://[::1]:8443/second", "[::1]"},
      {"https://LOCALHOST/app", "localhost"},
      {"https://xn--nxasmq6b.example/", "xn--nxasmq6b.example"},
      {"https://exa<mple.com/", "https://exa&lt;mple.com/"},  // unparsable: named as a whole, escaped
  };
  for (const Case& c : cases) {
    EXPECT_THAT(recovery_page(page_of(RecoveryPageKind::kNotSecure, c.url)),
                HasSubstr(std::string("connected to the real ") + c.host + ","))
        << c.url;
  }
}

TEST(RecoveryAction, OnlyThePagesOwnSubmissionsAreActions) {
  struct Case {
    const char* url;
    std::optional<RecoveryAction> action;
  };
  // The query has to be exactly one known larkmoor-page value. A GET form replaces the query of
  // its address, so a real submission carries nothing else, and an extra &x=1 or the same words
  // after a # make it an ordinary address. Scheme and host play no part, which lets a page
  // standing at about:blank submit as well.
  const Case cases[] = {
      {"https://localhost/app?larkmoor-page=try-again", RecoveryAction::kTryAgain},
      {"about:blank?larkmoor-page=copy-details", RecoveryAction::kCopyDetails},
      {"https://localhost/app?larkmoor-page=copy-details", RecoveryAction::kCopyDetails},
      {"https://localhost/app", std::nullopt},
      {"https://localhost/app?", std::nullopt},
      {"https://localhost/app?larkmoor-page=reload", std::nullopt},
      {"https://localhost/app?larkmoor-page=try-again&x=1", std::nullopt},
      {"https://localhost/app#larkmoor-page=try-again", std::nullopt},
      {"not a url", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(recovery_action(c.url), c.action) << c.url;
  }
}

TEST(CertificateDetails, OneLineEachLeavingOutWhatIsUnknown) {
  CertificateDetails details;
  details.host = "localhost";
  details.url = "https://localhost/app";
  details.problems = {"The certificate is not signed by an authority this computer trusts.",
                      "The certificate has expired."};
  details.fingerprint = "ab12";
  details.issuer = "CN=Someone";
  // The whole text is compared, so the order of the lines and the newline after the last one
  // count. Each problem gets its own line, in the order of the list.
  EXPECT_EQ(certificate_details_text(details),
            "Host: localhost\n"
            "Address: https://localhost/app\n"
            "Problem: The certificate is not signed by an authority this computer trusts.\n"
            "Problem: The certificate has expired.\n"
            "Certificate fingerprint (SHA-256): ab12\n"
            "Issued by: CN=Someone\n");
}

TEST(GatewayFailureText, NamesTheStatus) {
  // The sentence gives the bare number, without the status's usual name.
  EXPECT_EQ(gateway_failure_text(502), "The service's gateway answered with HTTP status 502.");
}

}  // namespace
}  // namespace larkmoor::platform
