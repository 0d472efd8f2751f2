// What a page asks the engine to let it use (camera, notifications, location, ...), taken from the web view's
// "permission-request" signal and handed to the application to decide. A request is never left to WebKit's
// default, which denies silently; every one is answered, allowed or denied, exactly once.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace larkmoor::platform::gtk {

// Called on the main thread with what the request asks for; `answer` may be called later, once.
using PermissionDecider = std::function<void(std::vector<PagePermission>, PermissionAnswer)>;

void forward_permission_requests(WebKitWebView* view, PermissionDecider decide);

// How a permission stands for an origin ("https://host[:port]"), for navigator.permissions.query. Permissions
// it has no name for are left to the engine.
using PermissionQuery = std::function<PermissionState(std::string_view origin, PagePermission)>;

void answer_permission_queries(WebKitWebView* view, PermissionQuery query);

}  // namespace larkmoor::platform::gtk
