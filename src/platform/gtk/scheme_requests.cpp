#include "platform/gtk/scheme_requests.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

#include "platform/gtk/gobject_ptr.hpp"

namespace larkmoor::platform::gtk {

namespace {

constexpr const char* kLabelKey = "larkmoor-label";

// Bodies are read this much at a time, straight into the request's own buffer.
constexpr std::size_t kChunk = std::size_t{64} << 10;
// What one turn of the main loop reads of a body that is already there.
constexpr std::size_t kReadAtOnce = std::size_t{1} << 20;

struct Route {
  SchemeHandler handler;
  SchemeBodyGate reads_body;
  MainThreadPoster post_to_main;
  std::size_t max_body;
  std::shared_ptr<ByteBudget> budget;
};

// One request in flight: owns a reference on the engine's request until it is finished.
struct Pending {
  GObjectPtr<WebKitURISchemeRequest> request;
  std::shared_ptr<Route> route;
  SchemeRequest incoming;
  GObjectPtr<GInputStream> body;
  std::shared_ptr<ByteReservation> reservation;
  std::size_t requested = 0;  // bytes asked of the current read, at the end of incoming.body
};

// Makes room for `wanted` more bytes at the end of the body, within the budget; false when there is none.
bool grow_body(Pending& pending, std::size_t wanted) {
  if (!pending.reservation->take(wanted)) {
    return false;
  }
  pending.incoming.body.resize(pending.incoming.body.size() + wanted);
  return true;
}

// Gives back what a read asked for and did not get.
void shrink_body(Pending& pending, std::size_t used, std::size_t wanted, std::size_t got) {
  pending.incoming.body.resize(used + got);
  pending.reservation->give_back(wanted - got);
}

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
  if (pending->incoming.body.size() > pending->route->max_body) {
    // Nothing more was read past the limit; the handler answers from the head alone.
    std::string().swap(pending->incoming.body);
    pending->incoming.body_too_long = true;
  }
  if (pending->incoming.over_capacity) {
    std::string().swap(pending->incoming.body);
  }
  std::shared_ptr<ByteReservation> reservation = std::move(pending->reservation);
  if (pending->incoming.body.empty() && reservation) {
    reservation->release_all();
  }
  // A copyable responder (std::function) that finishes the request exactly once, on the main thread: at
  // once when it is called there (an answer from memory, a refusal), which saves the engine a main-loop turn
  // per request, else through the main loop.
  auto request = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(std::move(pending->request));
  auto answered = std::make_shared<std::atomic<bool>>(false);
  MainThreadPoster post = pending->route->post_to_main;
  SchemeResponder respond = [request, answered, post, reservation](SchemeResponse response) {
    if (answered->exchange(true)) {
      return;
    }
    if (reservation) {
      reservation->release_all();
    }
    if (g_main_context_is_owner(g_main_context_default())) {
      finish(request->get(), std::move(response));
      return;
    }
    post(
        [request, response = std::move(response)]() mutable { finish(request->get(), std::move(response)); });
  };
  pending->route->handler(std::move(pending->incoming), std::move(respond));
}

void read_body(std::unique_ptr<Pending> pending);
bool read_available(Pending& pending);

void on_body_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* raw_error = nullptr;
  const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &raw_error);
  if (got < 0) {
    GErrorPtr error(raw_error);
    webkit_uri_scheme_request_finish_error(pending->request.get(), error.get());
    return;
  }
  const std::size_t used = pending->incoming.body.size() - pending->requested;
  shrink_body(*pending, used, pending->requested, static_cast<std::size_t>(got));
  // What arrived with this chunk is taken in the same turn.
  if (pending->incoming.body.size() > pending->route->max_body || got == 0 || read_available(*pending)) {
    dispatch(std::move(pending));
  } else {
    read_body(std::move(pending));
  }
}

// Appends what the body holds already, up to kReadAtOnce more, without waiting; true when it has ended (or
// grown past the limit, or the budget is spent), false when more is still to come. A command's small body is
// usually all there: reading it here saves the main-loop turns of asynchronous reads, and a large one still
// leaves the loop between megabytes.
bool read_available(Pending& pending) {
  auto* pollable =
      G_IS_POLLABLE_INPUT_STREAM(pending.body.get()) ? G_POLLABLE_INPUT_STREAM(pending.body.get()) : nullptr;
  if (pollable == nullptr || !g_pollable_input_stream_can_poll(pollable)) {
    return false;
  }
  std::string& body = pending.incoming.body;
  const std::size_t turn_ends = body.size() + kReadAtOnce;
  while (body.size() <= pending.route->max_body && body.size() < turn_ends) {
    const std::size_t used = body.size();
    const std::size_t wanted = std::min(kChunk, pending.route->max_body + 1 - used);
    if (!grow_body(pending, wanted)) {
      pending.incoming.over_capacity = true;
      return true;
    }
    GError* raw_error = nullptr;
    const gssize got =
        g_pollable_input_stream_read_nonblocking(pollable, body.data() + used, wanted, nullptr, &raw_error);
    shrink_body(pending, used, wanted, static_cast<std::size_t>(std::max<gssize>(got, 0)));
    if (got < 0) {
      // Would block, or failed: the asynchronous read takes over and reports a failure itself.
      GErrorPtr error(raw_error);
      return false;
    }
    if (got == 0) {
      return true;
    }
  }
  return body.size() > pending.route->max_body;
}

// The body may still be arriving from the web process: read it without blocking the main loop, and never
// more than one byte past the limit.
void read_body(std::unique_ptr<Pending> pending) {
  std::string& body = pending->incoming.body;
  const std::size_t used = body.size();
  const std::size_t wanted = std::min(kChunk, pending->route->max_body + 1 - used);
  if (!grow_body(*pending, wanted)) {
    pending->incoming.over_capacity = true;
    dispatch(std::move(pending));
    return;
  }
  pending->requested = wanted;
  char* into = body.data() + used;
  GInputStream* stream = pending->body.get();
  // The buffer stays put: nothing touches the string until the read has finished.
  g_input_stream_read_async(stream, into, wanted, G_PRIORITY_DEFAULT, nullptr, on_body_read,
                            pending.release());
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

  // Only a request its scheme vouches for by its head is asked for a body: the engine cannot hand every body
  // over (see SchemeBodyGate), and nothing is read for a sender that cannot be answered anyway.
  const Route& route = *pending->route;
  if (!route.reads_body || !route.reads_body(incoming)) {
    dispatch(std::move(pending));
    return;
  }
  pending->reservation = std::make_shared<ByteReservation>(route.budget);
  if (pending->reservation->budget_spent()) {
    incoming.over_capacity = true;
    dispatch(std::move(pending));
    return;
  }
  pending->body.reset(webkit_uri_scheme_request_get_http_body(request));
  if (!pending->body) {
    dispatch(std::move(pending));
    return;
  }
  if (read_available(*pending)) {
    dispatch(std::move(pending));
    return;
  }
  read_body(std::move(pending));
}

}  // namespace

std::shared_ptr<ByteBudget> make_body_budget(std::size_t cap) {
  return std::make_shared<ByteBudget>(cap);
}

void register_scheme(WebKitWebContext* context, SchemeRoute scheme, MainThreadPoster post_to_main,
                     std::size_t max_body, std::shared_ptr<ByteBudget> budget) {
  auto route = std::make_unique<std::shared_ptr<Route>>(
      std::make_shared<Route>(Route{std::move(scheme.handler), std::move(scheme.reads_body),
                                    std::move(post_to_main), max_body, std::move(budget)}));
  webkit_web_context_register_uri_scheme(
      context, scheme.scheme.c_str(), on_request, route.release(), [](gpointer data) {
        std::unique_ptr<std::shared_ptr<Route>>(static_cast<std::shared_ptr<Route>*>(data));
      });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.scheme.c_str());
}

std::string webview_label(WebKitWebView* view) {
  const auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kLabelKey));
  return label != nullptr ? label : "";
}

void set_webview_label(WebKitWebView* view, const std::string& label) {
  g_object_set_data_full(G_OBJECT(view), kLabelKey, g_strdup(label.c_str()), g_free);
}

}  // namespace larkmoor::platform::gtk
