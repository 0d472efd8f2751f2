// A page's requests for another window, taken from the web view before WebKit acts on them: target "_blank"
// links, window.open, and primary-button link clicks with Control or Shift held. No second web view is ever
// made.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace larkmoor::platform::gtk {

// `decide(url, modifier_click)` answers whether the application took the request; a modifier click it did
// not take loads in the same web view as any link would.
using NewWindowDecider = std::function<bool(const std::string& url, bool modifier_click)>;

void intercept_new_window_requests(WebKitWebView* view, NewWindowDecider decide);

}  // namespace larkmoor::platform::gtk
