#include "platform/recovery_pages.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/html_escape.hpp"

namespace larkmoor::platform {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr RecoveryPageKind kKinds[] = {RecoveryPageKind::kCrashed, RecoveryPageKind::kUnreachable,
                                       RecoveryPageKind::kNotSecure};

std::string href_of(const std::string& html) {
  const std::string marker = "id=\"try-again\" href=\"";
  const auto start = html.find(marker);
  if (start == std::string::npos) {
    return {};
  }
  const auto begin = start + marker.size();
  return html.substr(begin, html.find('"', begin) - begin);
}

TEST(RecoveryPage, SaysWhatHappenedInTheProductsName) {
  struct Case {
    RecoveryPageKind kind;
    const char* says;
  };
  const Case cases[] = {
      {RecoveryPageKind::kCrashed, "<h1>This page of Larkmoor stopped working</h1>"},
      {RecoveryPageKind::kUnreachable, "<h1>Larkmoor cannot be reached</h1>"},
      {RecoveryPageKind::kNotSecure, "<h1>The connection to localhost is not secure</h1>"},
  };
  for (const Case& c : cases) {
    const std::string html = recovery_page(c.kind, "Larkmoor", "https://localhost/app");
    EXPECT_THAT(html, HasSubstr(c.says));
    EXPECT_THAT(html, HasSubstr("Larkmoor"));
    EXPECT_EQ(href_of(html), "https://localhost/app") << c.says;
    EXPECT_THAT(html, HasSubstr(">Try again</a>"));
  }
}

TEST(RecoveryPage, IsSelfContainedAndRunsNoScript) {
  for (const RecoveryPageKind kind : kKinds) {
    const std::string html = recovery_page(kind, "Larkmoor", "https://localhost/app");
    EXPECT_THAT(html, Not(HasSubstr("<script")));
    EXPECT_THAT(html, Not(HasSubstr("src=")));
    EXPECT_THAT(html, Not(HasSubstr("<link")));
    EXPECT_THAT(html, Not(HasSubstr("url(")));
    EXPECT_THAT(html, Not(HasSubstr("@import")));
    EXPECT_THAT(html, HasSubstr("content=\"default-src 'none'; style-src 'unsafe-inline'\""));
  }
}

TEST(RecoveryPage, EscapesEverythingThatComesFromOutside) {
  const char* const hostile_urls[] = {
      "https://localhost/app?q=\"><script>alert(1)</script>",
      "https://localhost/app?a=1&b=2&amp;c='x'",
      "https://localhost/<img src=x onerror=alert(1)>",
      "https://localhost/app#\" autofocus onfocus=\"alert(1)",
  };
  for (const char* url : hostile_urls) {
    for (const RecoveryPageKind kind : kKinds) {
      const std::string html = recovery_page(kind, "Lark<b>moor</b> & \"Co\"", url);
      EXPECT_THAT(html, Not(HasSubstr(url)));
      EXPECT_THAT(html, Not(HasSubstr("<script")));
      EXPECT_THAT(html, Not(HasSubstr("<img")));
      EXPECT_THAT(html, Not(HasSubstr("<b>")));
      EXPECT_THAT(html, Not(HasSubstr("\" onfocus")));
      EXPECT_THAT(html, HasSubstr(escape_html(url)));
      EXPECT_THAT(html, HasSubstr("Lark&lt;b&gt;moor&lt;/b&gt; &amp; &quot;Co&quot;"));
      const std::string href = href_of(html);
      EXPECT_THAT(href, Not(HasSubstr("<")));
      EXPECT_THAT(href, Not(HasSubstr("'")));
      EXPECT_TRUE(href.starts_with("https://localhost/")) << href;
    }
  }
}

TEST(RecoveryPage, OffersTryAgainOnlyForHttpAndHttpsPages) {
  struct Case {
    const char* url;
    const char* href;  // none when empty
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
    for (const RecoveryPageKind kind : kKinds) {
      const std::string html = recovery_page(kind, "Larkmoor", c.url);
      EXPECT_EQ(href_of(html), c.href) << c.url;
      if (*c.href == '\0') {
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
    EXPECT_THAT(recovery_page(RecoveryPageKind::kNotSecure, "Larkmoor", c.url),
                HasSubstr(std::string("The connection to ") + c.host + " is not secure"))
        << c.url;
  }
}

}  // namespace
}  // namespace larkmoor::platform
