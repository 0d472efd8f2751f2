#include "platform/gtk/scheme_requests.hpp"

#include <atomic>
#include <memory>
#include <utility>

#include "platform/gtk/gobject_ptr.hpp"

namespace larkmoor::platform::gtk {
namespace {

constexpr const char* kLabelKey = "larkmoor-label";

struct Route {
  SchemeHandler handler;
  MainThreadPoster post_to_main;
};

// One request in flight: owns a reference on the engine's request until it is finished.
struct Pending {
  GObjectPtr<WebKitURISchemeRequest> request;
  std::shared_ptr<Route> route;
  SchemeRequest incoming;
  GObjectPtr<GOutputStream> body;
};

Headers read_headers(WebKitURISchemeRequest* request) {
  Headers headers;
  if (SoupMessageHeaders* soup_headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        soup_headers,
        [](const char* name, const char* value, gpointer data) {
          static_cast<Headers*>(data)->emplace_back(name, value);
        },
        &headers);
  }
  return headers;
}

void finish(WebKitURISchemeRequest* request, SchemeResponse response) {
  const std::size_t length = response.body.size();
  GBytesPtr bytes(g_bytes_new(response.body.data(), length));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectPtr<WebKitURISchemeResponse> answer(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(length)));
  webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status),
                                        response.reason.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    // WebKitGTK 2.50 interrupts a frame load whose type is only in the header map; it wants both.
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(answer.get(), value.c_str());
    }
  }
  // The response takes ownership of the header map.
  webkit_uri_scheme_response_set_http_headers(answer.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

void dispatch(std::unique_ptr<Pending> pending) {
  // A copyable responder (std::function) that finishes the request exactly once, on the main thread.
  auto request = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(std::move(pending->request));
  auto answered = std::make_shared<std::atomic<bool>>(false);
  MainThreadPoster post = pending->route->post_to_main;
  SchemeResponder respond = [request, answered, post](SchemeResponse response) {
    if (answered->exchange(true)) {
      return;
    }
    post(
        [request, response = std::move(response)]() mutable { finish(request->get(), std::move(response)); });
  };
  pending->route->handler(std::move(pending->incoming), std::move(respond));
}

void on_body_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* raw_error = nullptr;
  g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, &raw_error);
  if (raw_error != nullptr) {
    GErrorPtr error(raw_error);
    webkit_uri_scheme_request_finish_error(pending->request.get(), error.get());
    return;
  }
  auto* memory = G_MEMORY_OUTPUT_STREAM(pending->body.get());
  const auto* data_start = static_cast<const char*>(g_memory_output_stream_get_data(memory));
  pending->incoming.body.assign(data_start, g_memory_output_stream_get_data_size(memory));
  dispatch(std::move(pending));
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto pending = std::make_unique<Pending>();
  pending->request = retain(request);
  pending->route = *static_cast<std::shared_ptr<Route>*>(data);
  SchemeRequest& incoming = pending->incoming;
  if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
    incoming.webview_label = webview_label(view);
  }
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  incoming.method = method != nullptr ? method : "GET";
  incoming.url = webkit_uri_scheme_request_get_uri(request);
  incoming.headers = read_headers(request);

  GObjectPtr<GInputStream> body(webkit_uri_scheme_request_get_http_body(request));
  if (!body) {
    dispatch(std::move(pending));
    return;
  }
  // The body may still be arriving from the web process; splice it without blocking the main loop.
  pending->body.reset(g_memory_output_stream_new_resizable());
  GOutputStream* sink = pending->body.get();
  g_output_stream_splice_async(sink, body.get(),
                               static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                                                     G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
                               G_PRIORITY_DEFAULT, nullptr, on_body_read, pending.release());
}

}  // namespace

void register_scheme(WebKitWebContext* context, const std::string& scheme, SchemeHandler handler,
                     MainThreadPoster post_to_main) {
  auto route = std::make_unique<std::shared_ptr<Route>>(
      std::make_shared<Route>(Route{std::move(handler), std::move(post_to_main)}));
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), on_request, route.release(), [](gpointer data) {
        std::unique_ptr<std::shared_ptr<Route>>(static_cast<std::shared_ptr<Route>*>(data));
      });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

std::string webview_label(WebKitWebView* view) {
  const auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kLabelKey));
  return label != nullptr ? label : "";
}

void set_webview_label(WebKitWebView* view, const std::string& label) {
  g_object_set_data_full(G_OBJECT(view), kLabelKey, g_strdup(label.c_str()), g_free);
}

}  // namespace larkmoor::platform::gtk
