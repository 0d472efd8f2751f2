// A page's requests for another window, taken from the web view before WebKit acts on them: target "_blank"
// links, window.open, and primary-button link clicks with Control or Shift held. A second web view is made
// only for a request the application opens in a page window.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace larkmoor::platform::gtk {

// `decide(url, modifier_click)` answers whether the application took the request; a modifier click it did
// not take loads in the same web view as any link would.
using NewWindowDecider = std::function<bool(const std::string& url, bool modifier_click)>;

struct NewWindowHandlers {
  // Whether a request for a new window opens in a page window; `scripted`: window.open, not a link. Never
  // asked for modifier clicks, nor for forms that name a new window.
  std::function<bool(const std::string& url, bool scripted)> opens_page_window;
  // Makes the page window for window.open of `asker` and gives its web view, made related to `asker` and not
  // yet shown; null when it could not be made. The engine then loads the request in it.
  std::function<WebKitWebView*(WebKitWebView* asker)> open_page_window;
  // Opens a link in a page window of its own, related to no web view: a link that names a new window
  // gives the page it opens no opener, so the new one need not share the asker's web process.
  std::function<void(const std::string& url)> open_link_window;
  // Hears every request that opens no page window.
  NewWindowDecider decide;
};

void intercept_new_window_requests(WebKitWebView* view, NewWindowHandlers handlers);

}  // namespace larkmoor::platform::gtk
