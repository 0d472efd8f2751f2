// Custom URL schemes on a WebKitWebContext: turns each WebKitURISchemeRequest into a SchemeRequest (body
// read without blocking the main thread, up to a limit) and finishes it from a responder that any thread may
// call.
#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <functional>
#include <string>

#include "platform/platform.hpp"

namespace larkmoor::platform::gtk {

using MainThreadPoster = std::function<void(std::function<void()>)>;

// Registers `scheme` on `context` as secure and CORS-enabled and routes its requests to `handler`. A body
// longer than `max_body` bytes is not read further; the handler gets the request marked body_too_long.
void register_scheme(WebKitWebContext* context, const std::string& scheme, SchemeHandler handler,
                     MainThreadPoster post_to_main, std::size_t max_body);

// The label a web view was created under ("" for a view the backend did not create).
std::string webview_label(WebKitWebView* view);
void set_webview_label(WebKitWebView* view, const std::string& label);

}  // namespace larkmoor::platform::gtk
