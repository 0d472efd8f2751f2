// Custom URL schemes on a WebKitWebContext: turns each WebKitURISchemeRequest into a SchemeRequest (body
// read without blocking the main thread, up to a limit) and finishes it from a responder that any thread may
// call.
#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "base/byte_budget.hpp"
#include "platform/platform.hpp"

namespace larkmoor::platform::gtk {

using MainThreadPoster = std::function<void(std::function<void()>)>;

// The bytes of request bodies that all requests in flight may hold together, shared by the schemes given it
// and the message handler.
[[nodiscard]] std::shared_ptr<ByteBudget> make_body_budget(std::size_t cap);

// Registers `scheme` on `context` as secure and CORS-enabled and routes its requests to its handler, with a
// body only where its gate lets one be read. A body longer than `max_body` bytes is not read further (the
// request is marked body_too_long); one that would take the bodies in flight past `budget` is not read either
// (marked over_capacity).
void register_scheme(WebKitWebContext* context, SchemeRoute scheme, MainThreadPoster post_to_main,
                     std::size_t max_body, std::shared_ptr<ByteBudget> budget);

// The label a web view was created under ("" for a view the backend did not create).
std::string webview_label(WebKitWebView* view);
void set_webview_label(WebKitWebView* view, const std::string& label);

}  // namespace larkmoor::platform::gtk
