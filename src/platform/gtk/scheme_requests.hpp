// Custom URL schemes on a WebKitWebContext: turns each WebKitURISchemeRequest into a SchemeRequest (body
// read without blocking the main thread) and finishes it from a responder that any thread may call.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "platform/platform.hpp"

namespace larkmoor::platform::gtk {

using MainThreadPoster = std::function<void(std::function<void()>)>;

// Registers `scheme` on `context` as secure and CORS-enabled and routes its requests to `handler`.
void register_scheme(WebKitWebContext* context, const std::string& scheme, SchemeHandler handler,
                     MainThreadPoster post_to_main);

// The label a web view was created under ("" for a view the backend did not create).
std::string webview_label(WebKitWebView* view);
void set_webview_label(WebKitWebView* view, const std::string& label);

}  // namespace larkmoor::platform::gtk
