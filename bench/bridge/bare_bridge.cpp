// The floor under the command bridge: the fastest ways bare WebKitGTK carries data between a page and the
// program, each direction measured by bare_bridge.html with the same method as bridge_bench.html, so the
// bridge's figures can be set against them. No shell code: one window, one view, one custom scheme ("bare")
// and a few script message handlers with reply.
//
//   bare_bridge [PAGE.html]     (default: bench/bridge/bare_bridge.html of the source tree)
//
// Prints one JSON object with every figure and exits; 1 when the page reports a failure or stalls.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#ifndef BARE_BRIDGE_PAGE
#define BARE_BRIDGE_PAGE "bare_bridge.html"
#endif

namespace {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Owned = std::unique_ptr<T, GObjectUnref>;
struct BytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using BytesPtr = std::unique_ptr<GBytes, BytesUnref>;
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
struct Free {
  void operator()(gpointer data) const { g_free(data); }
};

constexpr gsize kPayload = gsize{8} << 20;
constexpr gsize kChunks = 8;
// A body without a Content-Length starts here and doubles.
constexpr gsize kFirstCapacity = gsize{64} << 10;
// A declared length past this is not believed (the buffer then grows as the body comes).
constexpr guint64 kMaxDeclared = guint64{1} << 30;
// Long enough for the whole page on a slow shared machine; past it the run has hung.
constexpr guint kWatchdogSeconds = 900;

struct Bench {
  std::string page;
  std::string timing_script;
  // What every download answers, made once so that no run pays for filling it; the text is for the message
  // handler, whose messages carry strings but not bytes.
  BytesPtr payload;
  BytesPtr text_payload;
  int status = 1;
};

void answer(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length, const char* type) {
  Owned<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream, length));
  webkit_uri_scheme_response_set_content_type(response.get(), type);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void answer_bytes(WebKitURISchemeRequest* request, GBytes* bytes, const char* type) {
  Owned<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  answer(request, stream.get(), static_cast<gint64>(g_bytes_get_size(bytes)), type);
}

void answer_text(WebKitURISchemeRequest* request, std::string_view text) {
  BytesPtr bytes(g_bytes_new(text.data(), text.size()));
  answer_bytes(request, bytes.get(), "text/plain");
}

// The same bytes as one stream fed from 1 MiB slices of the payload (no copies), as a producer that hands
// its answer over in pieces would build it.
void answer_in_chunks(WebKitURISchemeRequest* request, GBytes* payload) {
  Owned<GInputStream> stream(g_memory_input_stream_new());
  const gsize chunk = g_bytes_get_size(payload) / kChunks;
  for (gsize i = 0; i < kChunks; ++i) {
    BytesPtr slice(g_bytes_new_from_bytes(payload, i * chunk, chunk));
    g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(stream.get()), slice.get());
  }
  answer(request, stream.get(), static_cast<gint64>(g_bytes_get_size(payload)), "application/octet-stream");
}

// A request body read into one buffer, sized from the declared length when there is one (one byte more, so
// the read that finds the end needs no growth).
struct Body {
  Owned<WebKitURISchemeRequest> request;
  Owned<GInputStream> stream;
  Bench* bench = nullptr;
  std::unique_ptr<char[]> data;
  gsize capacity = 0;
  gsize filled = 0;

  void make_room() {
    if (filled < capacity) {
      return;
    }
    const gsize grown = capacity == 0 ? kFirstCapacity : capacity * 2;
    auto larger = std::make_unique_for_overwrite<char[]>(grown);
    if (filled > 0) {
      std::memcpy(larger.get(), data.get(), filled);
    }
    data = std::move(larger);
    capacity = grown;
  }
};

void on_body(std::unique_ptr<Body> body);

void read_body(std::unique_ptr<Body> body);

void on_body_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Body> body(static_cast<Body*>(data));
  GError* raw_error = nullptr;
  const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &raw_error);
  if (got < 0) {
    ErrorPtr error(raw_error);
    webkit_uri_scheme_request_finish_error(body->request.get(), error.get());
    return;
  }
  if (got == 0) {
    on_body(std::move(body));
    return;
  }
  body->filled += static_cast<gsize>(got);
  read_body(std::move(body));
}

// Whatever has arrived is taken at once, without a main-loop turn per read; only when the stream would block
// does an asynchronous read wait for the rest.
void read_body(std::unique_ptr<Body> body) {
  GInputStream* stream = body->stream.get();
  auto* pollable =
      G_IS_POLLABLE_INPUT_STREAM(stream) && g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(stream))
          ? G_POLLABLE_INPUT_STREAM(stream)
          : nullptr;
  while (pollable != nullptr) {
    body->make_room();
    GError* raw_error = nullptr;
    const gssize got = g_pollable_input_stream_read_nonblocking(
        pollable, body->data.get() + body->filled, body->capacity - body->filled, nullptr, &raw_error);
    ErrorPtr error(raw_error);
    if (got == 0) {
      on_body(std::move(body));
      return;
    }
    if (got < 0) {
      if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
        break;
      }
      webkit_uri_scheme_request_finish_error(body->request.get(), error.get());
      return;
    }
    body->filled += static_cast<gsize>(got);
  }
  body->make_room();
  char* into = body->data.get() + body->filled;
  const gsize wanted = body->capacity - body->filled;
  g_input_stream_read_async(stream, into, wanted, G_PRIORITY_DEFAULT, nullptr, on_body_read, body.release());
}

void on_body(std::unique_ptr<Body> body) {
  WebKitURISchemeRequest* request = body->request.get();
  const std::string_view path = webkit_uri_scheme_request_get_path(request);
  if (path == "/ping") {
    answer_text(request, "ok");
  } else if (path == "/upload") {
    answer_text(request, std::to_string(body->filled));
  } else if (path == "/download-one") {
    answer_bytes(request, body->bench->payload.get(), "application/octet-stream");
  } else if (path == "/download-chunks") {
    answer_in_chunks(request, body->bench->payload.get());
  } else if (path == "/done" || path == "/failed") {
    const bool done = path == "/done";
    std::FILE* out = done ? stdout : stderr;
    std::fprintf(out, "{\"webkitgtk\":\"%u.%u.%u\",\"%s\":%.*s}\n", webkit_get_major_version(),
                 webkit_get_minor_version(), webkit_get_micro_version(), done ? "results" : "error",
                 static_cast<int>(body->filled), body->data.get());
    std::fflush(out);
    body->bench->status = done ? 0 : 1;
    answer_text(request, "bye");
    gtk_main_quit();
  } else {
    answer_text(request, "unknown");
  }
}

// The engine (2.50) passes a fetch's body without a Content-Length, so a page that wants the buffer sized
// up front says the length itself.
gsize declared_length(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (headers == nullptr) {
    return 0;
  }
  const char* declared = soup_message_headers_get_one(headers, "Content-Length");
  if (declared == nullptr) {
    declared = soup_message_headers_get_one(headers, "X-Body-Length");
  }
  const guint64 length = declared != nullptr ? g_ascii_strtoull(declared, nullptr, 10) : 0;
  return length <= kMaxDeclared ? static_cast<gsize>(length) : 0;
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* bench = static_cast<Bench*>(data);
  const std::string_view path = webkit_uri_scheme_request_get_path(request);
  if (path == "/" || path == "/timing.js") {
    const std::string& text = path == "/" ? bench->page : bench->timing_script;
    BytesPtr bytes(g_bytes_new_static(text.data(), text.size()));
    answer_bytes(request, bytes.get(), path == "/" ? "text/html" : "text/javascript");
    return;
  }
  auto body = std::make_unique<Body>();
  body->request.reset(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
  body->bench = bench;
  body->stream.reset(webkit_uri_scheme_request_get_http_body(request));
  if (!body->stream) {
    on_body(std::move(body));
    return;
  }
  if (const gsize length = declared_length(request); length > 0) {
    body->capacity = length + 1;
    body->data = std::make_unique_for_overwrite<char[]>(body->capacity);
  }
  read_body(std::move(body));
}

// Message handlers with reply. Each answers at once; the reply's value lives in the message's context.
// In 2.50 these messages carry no bytes: an ArrayBuffer arrives as an empty object and a typed array as an
// object of numbered properties, either way. Bytes go as base64 text, so that path is measured too.
void reply_number(JSCValue* value, WebKitScriptMessageReply* reply, gsize number) {
  Owned<JSCValue> answer(jsc_value_new_number(jsc_value_get_context(value), static_cast<double>(number)));
  webkit_script_message_reply_return_value(reply, answer.get());
}

gboolean on_echo(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  Owned<JSCValue> ok(jsc_value_new_string(jsc_value_get_context(value), "ok"));
  webkit_script_message_reply_return_value(reply, ok.get());
  return TRUE;
}

// Answers the number of bytes received.
gboolean upload(JSCValue* value, WebKitScriptMessageReply* reply, bool base64) {
  if (jsc_value_is_array_buffer(value)) {
    reply_number(value, reply, jsc_value_array_buffer_get_size(value));
  } else if (jsc_value_is_string(value)) {
    std::unique_ptr<char, Free> text(jsc_value_to_string(value));
    gsize size = std::strlen(text.get());
    if (base64) {
      g_base64_decode_inplace(text.get(), &size);
    }
    reply_number(value, reply, size);
  } else {
    std::unique_ptr<char, Free> json(jsc_value_to_json(value, 0));
    const std::string what =
        std::string("not bytes but ") + (json ? std::string(json.get()).substr(0, 40) : "?");
    webkit_script_message_reply_return_error_message(reply, what.c_str());
  }
  return TRUE;
}

gboolean on_upload(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  return upload(value, reply, false);
}

gboolean on_upload_base64(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                          gpointer) {
  return upload(value, reply, true);
}

// The message names the form of the answer: "array-buffer", "string" (text as is) or "base64".
gboolean on_download(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                     gpointer data) {
  auto* bench = static_cast<Bench*>(data);
  JSCContext* context = jsc_value_get_context(value);
  std::unique_ptr<char, Free> kind(jsc_value_to_string(value));
  Owned<JSCValue> answer;
  if (std::string_view(kind.get()) == "string") {
    answer.reset(jsc_value_new_string_from_bytes(context, bench->text_payload.get()));
  } else if (std::string_view(kind.get()) == "base64") {
    gsize size = 0;
    const void* bytes = g_bytes_get_data(bench->payload.get(), &size);
    std::unique_ptr<char, Free> text(g_base64_encode(static_cast<const guchar*>(bytes), size));
    answer.reset(jsc_value_new_string(context, text.get()));
  } else {
    // The buffer wraps the payload without a copy; it holds a reference until the engine lets it go.
    GBytes* payload = bench->payload.get();
    gsize size = 0;
    const void* bytes = g_bytes_get_data(payload, &size);
    answer.reset(jsc_value_new_array_buffer(
        context, const_cast<void*>(bytes), size,
        [](gpointer held) { g_bytes_unref(static_cast<GBytes*>(held)); }, g_bytes_ref(payload)));
  }
  webkit_script_message_reply_return_value(reply, answer.get());
  return TRUE;
}

void on_failure(Bench* bench, const char* what) {
  std::fprintf(stderr, "bare_bridge: %s\n", what);
  bench->status = 1;
  gtk_main_quit();
}

bool read_text(const char* file, std::string& text) {
  gchar* raw_text = nullptr;
  gsize size = 0;
  GError* raw_error = nullptr;
  if (!g_file_get_contents(file, &raw_text, &size, &raw_error)) {
    ErrorPtr error(raw_error);
    std::fprintf(stderr, "bare_bridge: cannot read %s: %s\n", file, error->message);
    return false;
  }
  std::unique_ptr<char, Free> owned(raw_text);
  text.assign(raw_text, size);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  // A smoke run: every case a few times, to show the page still finishes (timing.js reads the query).
  const bool smoke = argc > 1 && std::string_view(argv[1]) == "--smoke";
  if (smoke) {
    --argc;
    ++argv;
  }
  if (argc > 2) {
    std::fprintf(stderr, "usage: bare_bridge [--smoke] [PAGE.html]\n");
    return 2;
  }
  const char* page_file = argc == 2 ? argv[1] : BARE_BRIDGE_PAGE;
  // The page's timing script is the one beside it, which the bridge's own page uses too.
  std::unique_ptr<char, Free> folder(g_path_get_dirname(page_file));
  std::unique_ptr<char, Free> timing_file(g_build_filename(folder.get(), "timing.js", nullptr));
  Bench bench;
  if (!read_text(page_file, bench.page) || !read_text(timing_file.get(), bench.timing_script)) {
    return 1;
  }
  {
    auto bytes = std::make_unique_for_overwrite<guint8[]>(kPayload);
    for (gsize i = 0; i < kPayload; ++i) {
      bytes[i] = static_cast<guint8>(i * 31);
    }
    bench.payload.reset(g_bytes_new_take(bytes.release(), kPayload));
    auto text = std::make_unique_for_overwrite<char[]>(kPayload);
    for (gsize i = 0; i < kPayload; ++i) {
      text[i] = static_cast<char>('a' + i % 26);
    }
    bench.text_payload.reset(g_bytes_new_take(text.release(), kPayload));
  }

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bare", on_request, &bench, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");

  // The window owns the view, and GTK destroys both when the window closes.
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);

  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view));
  struct Handler {
    const char* name;
    GCallback callback;
    gpointer data;
  };
  for (const Handler& handler :
       {Handler{"echo", G_CALLBACK(on_echo), nullptr}, Handler{"upload", G_CALLBACK(on_upload), nullptr},
        Handler{"upload_base64", G_CALLBACK(on_upload_base64), nullptr},
        Handler{"download", G_CALLBACK(on_download), &bench}}) {
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.name,
                                                                                nullptr)) {
      std::fprintf(stderr, "bare_bridge: cannot register the %s handler\n", handler.name);
      return 1;
    }
    const std::string signal = std::string("script-message-with-reply-received::") + handler.name;
    g_signal_connect(content, signal.c_str(), handler.callback, handler.data);
  }

  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
                     on_failure(static_cast<Bench*>(data), "the web process ended");
                   }),
                   &bench);
  g_signal_connect(view, "load-failed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
                     std::fprintf(stderr, "bare_bridge: %s: %s\n", uri, error->message);
                     on_failure(static_cast<Bench*>(data), "the page did not load");
                     return TRUE;
                   }),
                   &bench);
  g_timeout_add_seconds(
      kWatchdogSeconds,
      [](gpointer data) {
        on_failure(static_cast<Bench*>(data), "the page did not finish in time");
        return G_SOURCE_REMOVE;
      },
      &bench);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), smoke ? "bare://bench/?smoke" : "bare://bench/");
  gtk_widget_show_all(window);
  gtk_main();
  return bench.status;
}
