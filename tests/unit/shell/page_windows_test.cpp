/*
 * Pins down which new-window requests opens_page_window accepts, given the product's origins and
 * one NewWindowRequest. The requests come from asked(), whose defaults describe the product's own
 * top document, so a case varies only the fields it is about. Requests made by script and by link
 * have separate tables because the same URL can get different answers: a foreign web page opens
 * for a script but not for a link. The last test keeps the URL acceptable and varies who asks.
 */
#include "shell/page_windows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/identity.hpp"
#include "shell/page_permissions.hpp"

namespace larkmoor {
namespace {

using platform::NewWindowRequest;

const std::string kHost(SERVICE_HOST);
const std::string kProductPage = "https://" + kHost + "/app/notebooks";

// Cases with port 8443 expect a refusal, so they hold only while neither configured URL uses that
// port.
std::vector<std::string> origins() {
  return product_origins(MAIN_URL, PANEL_URL);
}

// Fields not set here, modifier_click among them, keep their defaults; a test that needs another
// value changes the returned request.
NewWindowRequest asked(std::string url, bool scripted, std::string page = kProductPage, bool top = true) {
  return NewWindowRequest{.label = "main",
                          .url = std::move(url),
                          .page_url = std::move(page),
                          .scripted = scripted,
                          .from_top_document = top};
}

TEST(PageWindows, WindowOpenOfTheProductTopDocumentOpensWebPagesAndNothing) {
  struct Case {
    std::string url;
    bool opens;
  };
  // A blob URL is judged by the origin embedded in it, so the same identifier opens under the
  // product's host and is refused under a foreign one.
  const Case cases[] = {
      {"https://" + kHost + "/app/notebooks/1", true},
      {"https://accounts.example.com/o/oauth2/auth?client_id=x", true},  // a sign-in provider
      {"http://elsewhere.example/", true},
      {"", true},  // window.open() of nothing
      {"about:blank", true},
      {"about:srcdoc", false},
      {"blob:https://" + kHost + "/0b5f1c2e-9d4a-4c1e-8f3b-2a7d6e5c4b3a", true},
      {"blob:https://elsewhere.example/0b5f1c2e-9d4a-4c1e-8f3b-2a7d6e5c4b3a", false},
      {"data:text/html,<p>x</p>", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"mailto:someone@example.com", false},
      {"shell://localhost/index.html", false},
      {"not a url", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(opens_page_window(origins(), asked(c.url, true)), c.opens) << c.url;
  }
}

TEST(PageWindows, LinksOpenInAWindowOnlyForTheProductsOwnOrigins) {
  struct Case {
    std::string url;
    bool opens;
  };
  // The empty URL and about:blank open for a script but are refused here, since a link must lead
  // to one of the product's origins.
  const Case cases[] = {
      {"https://" + kHost + "/app/notebooks/1", true},
      {"https://" + kHost + "/files/report.ipynb", true},  // another path of the same origin
      {"https://" + kHost + ":8443/app", false},           // another port is another origin
      {"http://" + kHost + "/app", false},
      {"https://accounts.example.com/", false},
      {"", false},
      {"about:blank", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(opens_page_window(origins(), asked(c.url, false)), c.opens) << c.url;
  }
}

TEST(PageWindows, OnlyTheProductsTopDocumentOpensWindows) {
  const std::string url = "https://" + kHost + "/app/notebooks/1";
  for (const bool scripted : {true, false}) {
    EXPECT_TRUE(opens_page_window(origins(), asked(url, scripted)));
    // What may be a frame's request.
    EXPECT_FALSE(opens_page_window(origins(), asked(url, scripted, kProductPage, false)));
    // The requested URL is one the product's page may open either way, so each refusal below is
    // due to the asking page alone.
    const std::vector<std::string> others = {"https://accounts.example.com/signin",
                                             "https://" + kHost + ":8443/app", "shell://localhost/index.html",
                                             "about:blank", ""};
    for (const std::string& page : others) {
      EXPECT_FALSE(opens_page_window(origins(), asked(url, scripted, page))) << page;
    }
  }
  // The same request without the flag was accepted above, so modifier_click alone causes this
  // refusal.
  NewWindowRequest modifier = asked(url, false);
  modifier.modifier_click = true;
  EXPECT_FALSE(opens_page_window(origins(), modifier));
}

}  // namespace
}  // namespace larkmoor
