#include "platform/gtk/page_recovery.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/gtk/refused_certificate.hpp"
#include "platform/gtk/timeout_source.hpp"
#include "platform/page_recovery_policy.hpp"
#include "platform/recovery_pages.hpp"
#include "platform/retry_schedule.hpp"

namespace larkmoor::platform::gtk {
namespace {

namespace codes = load_error;
static_assert(codes::kIoCancelled == G_IO_ERROR_CANCELLED);
static_assert(codes::kIoTimedOut == G_IO_ERROR_TIMED_OUT);
static_assert(codes::kIoHostNotFound == G_IO_ERROR_HOST_NOT_FOUND);
static_assert(codes::kIoHostUnreachable == G_IO_ERROR_HOST_UNREACHABLE);
static_assert(codes::kIoNetworkUnreachable == G_IO_ERROR_NETWORK_UNREACHABLE);
static_assert(codes::kIoConnectionRefused == G_IO_ERROR_CONNECTION_REFUSED);
static_assert(codes::kIoProxyFailed == G_IO_ERROR_PROXY_FAILED);
static_assert(codes::kIoConnectionClosed == G_IO_ERROR_CONNECTION_CLOSED);
static_assert(codes::kIoNotConnected == G_IO_ERROR_NOT_CONNECTED);
static_assert(codes::kResolverNotFound == G_RESOLVER_ERROR_NOT_FOUND);
static_assert(codes::kResolverTemporaryFailure == G_RESOLVER_ERROR_TEMPORARY_FAILURE);
static_assert(codes::kEngineNetworkTransport == WEBKIT_NETWORK_ERROR_TRANSPORT);
static_assert(codes::kEngineNetworkCancelled == WEBKIT_NETWORK_ERROR_CANCELLED);
static_assert(codes::kEngineNetworkFailed == WEBKIT_NETWORK_ERROR_FAILED);

constexpr const char* kStateKey = "larkmoor-page-recovery";

LoadErrorDomain domain_of(const GError* error) {
  const GQuark domain = error->domain;
  if (domain == G_IO_ERROR) {
    return LoadErrorDomain::kIo;
  }
  if (domain == G_RESOLVER_ERROR) {
    return LoadErrorDomain::kResolver;
  }
  if (domain == G_TLS_ERROR) {
    return LoadErrorDomain::kTls;
  }
  if (domain == WEBKIT_NETWORK_ERROR) {
    return LoadErrorDomain::kEngineNetwork;
  }
  if (domain == WEBKIT_POLICY_ERROR) {
    return LoadErrorDomain::kEnginePolicy;
  }
  if (domain == WEBKIT_PLUGIN_ERROR) {
    return LoadErrorDomain::kEnginePlugin;
  }
  if (domain == WEBKIT_DOWNLOAD_ERROR) {
    return LoadErrorDomain::kEngineDownload;
  }
  return LoadErrorDomain::kOther;
}

// What a local page says, beyond the URL it stands for.
struct Drawing {
  RecoveryPageKind kind = RecoveryPageKind::kServiceDown;
  bool trying = false;
  bool failed_again = false;
  std::optional<std::chrono::seconds> next_try;
  std::string detail;
  bool details_copied = false;
};

// The certificate the engine refused for the page on show, for "Copy details".
struct RefusedCertificate {
  GObjectPtr<GTlsCertificate> certificate;
  GTlsCertificateFlags errors{};
};

// What one web view needs to get its page back; it lives as long as the view.
struct ViewRecovery {
  WebKitWebView* view = nullptr;  // owns this
  std::string application_name;
  RecoverablePage recoverable;
  GObjectPtr<GNetworkMonitor> monitor;
  CrashRule crashes;
  RetrySchedule retries{[] { return g_random_double(); }};
  std::string page_uri;     // the document the view last committed, when it was not a local page of ours
  std::string product_uri;  // the last of those that `recoverable` admits
  // The local page on show, standing in for `failed_uri`, and what it says (or the drawing on its way).
  std::optional<RecoveryPageKind> showing;
  std::string failed_uri;
  std::optional<Drawing> drawn;
  // A local page asked for and not committed yet, and the document URL its commit shows.
  std::optional<RecoveryPageKind> pending;
  std::string pending_document_url;
  // The page says it is trying: once it is on show, the shell loads `failed_uri`.
  bool load_when_shown = false;
  TimeoutSource retry_timer;
  // A gateway's error for the product's document, refused a moment ago; its load fails next.
  std::string gateway_uri;
  std::string gateway_detail;
  std::optional<RefusedCertificate> certificate;
};

// Only the application's own pages get local pages and loads of the shell's: a page of another site that
// fails is the engine's to explain, and is never loaded again unasked.
bool recovers(const ViewRecovery& state, std::string_view uri) {
  const auto url = retry_url(uri);
  return url && state.recoverable && state.recoverable(*url);
}

bool network_available(const ViewRecovery& state) {
  return g_network_monitor_get_network_available(state.monitor.get()) != FALSE;
}

void draw(ViewRecovery& state, Drawing drawing, std::string failed_uri) {
  RecoveryPage page;
  page.kind = drawing.kind;
  page.application_name = state.application_name;
  page.page_url = failed_uri;
  page.trying = drawing.trying;
  page.failed_again = drawing.failed_again;
  page.next_try = drawing.next_try;
  page.detail = drawing.detail;
  page.details_copied = drawing.details_copied;
  const std::string html = recovery_page(page);
  state.pending = drawing.kind;
  state.pending_document_url = recovery_document_url(failed_uri);
  state.failed_uri = std::move(failed_uri);
  state.drawn = std::move(drawing);
  webkit_web_view_load_alternate_html(state.view, html.c_str(), state.pending_document_url.c_str(), nullptr);
}

void attempt(ViewRecovery& state);

gboolean on_retry_due(gpointer data) {
  auto& state = *static_cast<ViewRecovery*>(data);
  state.retry_timer.fired();
  attempt(state);
  return G_SOURCE_REMOVE;
}

// Shows the page for a failure of `failed_uri`; the service page also sets when it tries again by itself.
void show_failure(ViewRecovery& state, RecoveryPageKind kind, std::string failed_uri, std::string detail,
                  bool failed_again) {
  state.retry_timer.cancel();
  state.load_when_shown = false;
  Drawing drawing{kind, false, failed_again, std::nullopt, std::move(detail), false};
  if (kind == RecoveryPageKind::kServiceDown) {
    const auto now = RetrySchedule::Clock::now();
    const auto wait = state.retries.after_failure(now) - now;
    drawing.next_try = std::chrono::ceil<std::chrono::seconds>(wait);
    state.retry_timer.start(std::chrono::ceil<std::chrono::milliseconds>(wait), on_retry_due, &state);
  }
  draw(state, std::move(drawing), std::move(failed_uri));
}

// Tries the page a local page stands for again: the page first says that it is trying, then the URL the
// shell kept is loaded the way any navigation is. A user's "try again" of the crash page also re-arms the
// crash rule.
void attempt(ViewRecovery& state) {
  if (!state.drawn || state.drawn->trying || !recovers(state, state.failed_uri)) {
    return;
  }
  state.retry_timer.cancel();
  if (state.showing == RecoveryPageKind::kCrashed) {
    state.crashes.rearm();
  }
  Drawing drawing = *state.drawn;
  drawing.trying = true;
  drawing.next_try.reset();
  drawing.details_copied = false;
  state.load_when_shown = true;
  draw(state, std::move(drawing), state.failed_uri);
}

// The details of the refused certificate on the clipboard: what the people who run the service need to hear.
void copy_details(ViewRecovery& state) {
  const std::string text = refused_certificate_details(
      state.failed_uri, state.certificate ? state.certificate->certificate.get() : nullptr,
      state.certificate ? state.certificate->errors : GTlsCertificateFlags{},
      state.drawn ? state.drawn->detail : std::string());
  GtkClipboard* clipboard =
      gtk_clipboard_get_for_display(gtk_widget_get_display(GTK_WIDGET(state.view)), GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
  Drawing drawing = *state.drawn;
  drawing.details_copied = true;
  draw(state, std::move(drawing), state.failed_uri);
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& state = *static_cast<ViewRecovery*>(data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
    return;  // the shell asked for it
  }
  // A local page that lost its process comes back as it was (an attempt under way counts as failed): it is
  // never a reason to reach the network.
  if (state.showing && state.drawn) {
    if (state.drawn->trying) {
      show_failure(state, state.drawn->kind, state.failed_uri, state.drawn->detail, true);
    } else {
      draw(state, *state.drawn, state.failed_uri);
    }
    return;
  }
  std::string uri = state.page_uri;
  if (uri.empty()) {
    const char* requested = webkit_web_view_get_uri(view);
    uri = requested != nullptr ? requested : "";
  }
  // A page of another site is not loaded again: the window goes back to the application's page it showed
  // last, under the same rule.
  if (!recovers(state, uri)) {
    uri = state.product_uri;
  }
  if (uri.empty()) {
    return;  // nothing of the application's was shown, nothing to bring back
  }
  switch (state.crashes.on_crash(CrashRule::Clock::now())) {
    case CrashStep::kReload:
      webkit_web_view_load_uri(view, uri.c_str());
      break;
    case CrashStep::kShowCrashPage:
      state.certificate.reset();
      show_failure(state, RecoveryPageKind::kCrashed, std::move(uri), {}, false);
      break;
  }
}

// TRUE keeps the engine's stock error page away.
// A load the not-secure page retried may end as a cancelled I/O (G_IO_ERROR_CANCELLED) instead of a TLS
// error: the engine reports the handshake it refused again so at times. While that page stands for this very
// URL and the view still loads it (no navigation of the user's has taken its place), it is the same refusal.
bool refused_again(WebKitWebView* view, const ViewRecovery& state, const char* failing_uri,
                   const GError* error) {
  const char* loading = webkit_web_view_get_uri(view);
  return error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED &&
         state.showing == RecoveryPageKind::kNotSecure && state.failed_uri == failing_uri &&
         loading != nullptr && std::string_view(loading) == failing_uri;
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, const gchar* failing_uri, GError* error,
                        gpointer data) {
  auto& state = *static_cast<ViewRecovery*>(data);
  if (failing_uri == nullptr || error == nullptr || !recovers(state, failing_uri)) {
    return FALSE;
  }
  // Any load that fails while a local page is on show is one of its attempts.
  const bool failed_again = state.showing.has_value();
  if (!state.gateway_uri.empty() && state.gateway_uri == failing_uri) {
    state.gateway_uri.clear();
    show_failure(state, RecoveryPageKind::kServiceDown, failing_uri, std::exchange(state.gateway_detail, {}),
                 failed_again);
    return TRUE;
  }
  const LoadFailure failure = classify_load_failure(domain_of(error), error->code);
  std::optional<RecoveryPageKind> kind = page_for_failure(failure, network_available(state));
  if (!kind && refused_again(view, state, failing_uri, error)) {
    kind = RecoveryPageKind::kNotSecure;
  }
  if (!kind) {
    return FALSE;
  }
  if (*kind == RecoveryPageKind::kNotSecure && !refused_again(view, state, failing_uri, error)) {
    state.certificate.reset();  // a handshake that failed before any certificate was judged
  }
  show_failure(state, *kind, failing_uri, error->message != nullptr ? error->message : "", failed_again);
  return TRUE;
}

// The certificate is never allowed: TRUE ends the load here (no load-failed follows) and the local page says
// why. For another site's page FALSE: load-failed follows, which leaves it to the engine's error page.
gboolean on_load_failed_with_tls_errors(WebKitWebView*, const gchar* failing_uri,
                                        GTlsCertificate* certificate, GTlsCertificateFlags errors,
                                        gpointer data) {
  auto& state = *static_cast<ViewRecovery*>(data);
  if (failing_uri == nullptr || !recovers(state, failing_uri)) {
    return FALSE;
  }
  std::string detail = certificate_problems(errors).front();
  if (certificate != nullptr) {
    state.certificate = RefusedCertificate{retain(certificate), errors};
  } else {
    state.certificate.reset();
  }
  show_failure(state, RecoveryPageKind::kNotSecure, failing_uri, std::move(detail),
               state.showing.has_value());
  return TRUE;
}

// A local page's load shows in load-changed like any other (started, committed at the failed page's URL,
// finished); it goes through no policy decision.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto& state = *static_cast<ViewRecovery*>(data);
  if (event == WEBKIT_LOAD_FINISHED) {
    // The page says it is trying, and is on show: now the attempt itself.
    if (state.load_when_shown && state.showing && !state.pending) {
      state.load_when_shown = false;
      if (const auto url = retry_url(state.failed_uri); url && recovers(state, *url)) {
        webkit_web_view_load_uri(view, url->c_str());
      }
    }
    return;
  }
  if (event != WEBKIT_LOAD_COMMITTED) {
    return;
  }
  const char* uri = webkit_web_view_get_uri(view);
  const std::string committed = uri != nullptr ? uri : "";
  if (state.pending && committed == state.pending_document_url) {
    state.showing = std::exchange(state.pending, std::nullopt);
    return;
  }
  const bool was_local = state.showing.has_value();
  state.pending.reset();
  state.showing.reset();
  state.drawn.reset();
  state.load_when_shown = false;
  state.retry_timer.cancel();
  state.certificate.reset();
  state.page_uri = committed;
  if (recovers(state, committed)) {
    state.product_uri = committed;
    state.retries.reset();
  }
  // The local page's button had the keyboard; the page that takes its place gets it back. The view itself
  // kept GTK's focus all along, so grabbing it again would tell assistive technology nothing and leave a
  // screen reader on the gone button: the focus leaves the view first, and its return announces the page.
  if (was_local) {
    if (GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view)); GTK_IS_WINDOW(toplevel)) {
      gtk_window_set_focus(GTK_WINDOW(toplevel), nullptr);
    }
    gtk_widget_grab_focus(GTK_WIDGET(view));
  }
}

// A gateway of the service that answers for it (502, 503, 504) is the service not answering, for the
// product's own main document only: the response is refused, and its failed load gets the service page.
bool refuse_gateway_failure(ViewRecovery& state, WebKitPolicyDecision* decision) {
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (webkit_response_policy_decision_is_main_frame_main_resource(response_decision) == FALSE) {
    return false;
  }
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
  const guint status = webkit_uri_response_get_status_code(response);
  const char* uri = webkit_uri_response_get_uri(response);
  if (uri == nullptr || !is_gateway_failure(status) || !recovers(state, uri)) {
    return false;
  }
  state.gateway_uri = uri;
  state.gateway_detail = gateway_failure_text(status);
  webkit_policy_decision_ignore(decision);
  return true;
}

// The local pages' buttons submit a form that names their action: the shell does it and loads nothing the
// page asked for.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& state = *static_cast<ViewRecovery*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    return refuse_gateway_failure(state, decision) ? TRUE : FALSE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || !state.showing) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED) {
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  const char* submitted = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  switch (recovery_action(submitted != nullptr ? submitted : "").value_or(RecoveryAction::kTryAgain)) {
    case RecoveryAction::kTryAgain:
      if (state.showing != RecoveryPageKind::kNotSecure) {
        attempt(state);
      }
      break;
    case RecoveryAction::kCopyDetails:
      if (state.showing == RecoveryPageKind::kNotSecure && state.drawn) {
        copy_details(state);
      }
      break;
  }
  return TRUE;
}

}  // namespace

void PageRecovery::ClearWeakRef::operator()(GWeakRef* ref) const {
  g_weak_ref_clear(ref);
  std::unique_ptr<GWeakRef>{ref};
}

PageRecovery::PageRecovery(std::string application_name, RecoverablePage recoverable)
    : application_name_(std::move(application_name)),
      recoverable_(std::move(recoverable)),
      monitor_(retain(g_network_monitor_get_default())) {
  network_handler_ = g_signal_connect(monitor_.get(), "network-changed",
                                      G_CALLBACK(+[](GNetworkMonitor*, gboolean available, gpointer self) {
                                        static_cast<PageRecovery*>(self)->network_changed(available != FALSE);
                                      }),
                                      this);
}

PageRecovery::~PageRecovery() {
  g_signal_handler_disconnect(monitor_.get(), network_handler_);
}

void PageRecovery::watch(WebKitWebView* view) {
  auto owned = std::make_unique<ViewRecovery>();
  owned->view = view;
  owned->application_name = application_name_;
  owned->recoverable = recoverable_;
  owned->monitor = retain(monitor_.get());
  ViewRecovery* state = owned.get();
  // Freed when the view is finalised, after its signal handlers are gone.
  g_object_set_data_full(G_OBJECT(view), kStateKey, owned.release(), [](gpointer data) {
    std::unique_ptr<ViewRecovery>(static_cast<ViewRecovery*>(data));
  });
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), state);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), state);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_load_failed_with_tls_errors), state);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), state);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), state);
  // A view that is gone tries nothing again, even while something still holds it.
  g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<ViewRecovery*>(data)->retry_timer.cancel();
                   }),
                   state);

  std::unique_ptr<GWeakRef, ClearWeakRef> ref(std::make_unique<GWeakRef>().release());
  g_weak_ref_init(ref.get(), view);
  views_.push_back(std::move(ref));
}

// The no-network page tries again as soon as the desktop says the network is back; the service page, which
// keeps its own time, shows the no-network page once the network is gone. A crash or a refused certificate
// waits for the user.
void PageRecovery::network_changed(bool available) {
  std::erase_if(views_, [](const auto& ref) {
    return GObjectPtr<GObject>(static_cast<GObject*>(g_weak_ref_get(ref.get()))) == nullptr;
  });
  for (const auto& ref : views_) {
    const GObjectPtr<WebKitWebView> view(static_cast<WebKitWebView*>(g_weak_ref_get(ref.get())));
    if (view == nullptr) {
      continue;
    }
    auto* state = static_cast<ViewRecovery*>(g_object_get_data(G_OBJECT(view.get()), kStateKey));
    if (state == nullptr || !state->showing || !state->drawn || state->drawn->trying) {
      continue;
    }
    if (available && state->showing == RecoveryPageKind::kNoNetwork) {
      attempt(*state);
    } else if (!available && state->showing == RecoveryPageKind::kServiceDown) {
      show_failure(*state, RecoveryPageKind::kNoNetwork, state->failed_uri, state->drawn->detail, false);
    }
  }
}

}  // namespace larkmoor::platform::gtk
