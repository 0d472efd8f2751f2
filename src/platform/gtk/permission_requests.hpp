// What a page asks the engine to let it use (camera, notifications, location, ...), taken from the web view's
// "permission-request" signal and handed to the application to decide. A request is never left to WebKit's
// default, which denies silently; every one is answered, allowed or denied, exactly once.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <vector>

#include "platform/platform.hpp"

namespace larkmoor::platform::gtk {

// Called on the main thread with what the request asks for; `answer` may be called later, once.
using PermissionDecider = std::function<void(std::vector<PagePermission>, PermissionAnswer)>;

void forward_permission_requests(WebKitWebView* view, PermissionDecider decide);

}  // namespace larkmoor::platform::gtk
