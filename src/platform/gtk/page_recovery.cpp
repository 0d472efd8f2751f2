#include "platform/gtk/page_recovery.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include "platform/page_recovery_policy.hpp"
#include "platform/recovery_pages.hpp"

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

// What one web view needs to get its page back; it lives as long as the view.
struct ViewRecovery {
  std::string application_name;
  RecoverablePage recoverable;
  CrashRule crashes;
  std::string page_uri;     // the document the view last committed, when it was not a local page of ours
  std::string product_uri;  // the last of those that `recoverable` admits
  // The local page on show, standing in for `failed_uri`.
  std::optional<RecoveryPageKind> showing;
  std::string failed_uri;
  // A local page asked for and not committed yet, and the document URL its commit shows.
  std::optional<RecoveryPageKind> pending;
  std::string pending_document_url;
};

// Only the application's own pages get local pages and loads of the shell's: a page of another site that
// fails is the engine's to explain, and is never loaded again unasked.
bool recovers(const ViewRecovery& state, std::string_view uri) {
  const auto url = retry_url(uri);
  return url && state.recoverable && state.recoverable(*url);
}

void show_local_page(WebKitWebView* view, ViewRecovery& state, RecoveryPageKind kind,
                     std::string failed_uri) {
  const std::string html = recovery_page(kind, state.application_name, failed_uri);
  state.pending = kind;
  state.pending_document_url = recovery_document_url(failed_uri);
  state.failed_uri = std::move(failed_uri);
  webkit_web_view_load_alternate_html(view, html.c_str(), state.pending_document_url.c_str(), nullptr);
}

// Loads the page a local page stands for again, the way any navigation is loaded. A user's "try again" also
// re-arms the crash rule.
void try_again(WebKitWebView* view, ViewRecovery& state) {
  if (state.showing == RecoveryPageKind::kCrashed) {
    state.crashes.rearm();
  }
  if (const auto url = retry_url(state.failed_uri); url && recovers(state, *url)) {
    webkit_web_view_load_uri(view, url->c_str());
  }
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& state = *static_cast<ViewRecovery*>(data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
    return;  // the shell asked for it
  }
  // A local page that lost its process comes back as it was: it is never a reason to reach the network.
  if (state.showing) {
    show_local_page(view, state, *state.showing, state.failed_uri);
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
      show_local_page(view, state, RecoveryPageKind::kCrashed, std::move(uri));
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
  switch (classify_load_failure(domain_of(error), error->code)) {
    case LoadFailure::kNetwork:
      show_local_page(view, state, RecoveryPageKind::kUnreachable, failing_uri);
      return TRUE;
    case LoadFailure::kNotSecure:
      show_local_page(view, state, RecoveryPageKind::kNotSecure, failing_uri);
      return TRUE;
    case LoadFailure::kOther:
      if (refused_again(view, state, failing_uri, error)) {
        show_local_page(view, state, RecoveryPageKind::kNotSecure, failing_uri);
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

// The certificate is never allowed: TRUE ends the load here (no load-failed follows) and the local page says
// why. For another site's page FALSE: load-failed follows, which leaves it to the engine's error page.
gboolean on_load_failed_with_tls_errors(WebKitWebView* view, const gchar* failing_uri, GTlsCertificate*,
                                        GTlsCertificateFlags, gpointer data) {
  auto& state = *static_cast<ViewRecovery*>(data);
  if (failing_uri == nullptr || !recovers(state, failing_uri)) {
    return FALSE;
  }
  show_local_page(view, state, RecoveryPageKind::kNotSecure, failing_uri);
  return TRUE;
}

// A local page's load shows in load-changed like any other (started, committed at the failed page's URL,
// finished); it goes through no policy decision.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto& state = *static_cast<ViewRecovery*>(data);
  if (event != WEBKIT_LOAD_COMMITTED) {
    return;
  }
  const char* uri = webkit_web_view_get_uri(view);
  const std::string committed = uri != nullptr ? uri : "";
  if (state.pending && committed == state.pending_document_url) {
    state.showing = std::exchange(state.pending, std::nullopt);
    return;
  }
  state.pending.reset();
  state.showing.reset();
  state.page_uri = committed;
  if (recovers(state, committed)) {
    state.product_uri = committed;
  }
}

// The local pages' one link means "try again", whatever it says: the shell loads the URL it kept.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& state = *static_cast<ViewRecovery*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || !state.showing) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  try_again(view, state);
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
  owned->application_name = application_name_;
  owned->recoverable = recoverable_;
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

  std::unique_ptr<GWeakRef, ClearWeakRef> ref(std::make_unique<GWeakRef>().release());
  g_weak_ref_init(ref.get(), view);
  views_.push_back(std::move(ref));
}

// Only the pages that could not reach the server try again by themselves; a crash or a TLS failure waits for
// the user.
void PageRecovery::network_changed(bool available) {
  std::erase_if(views_, [](const auto& ref) {
    return GObjectPtr<GObject>(static_cast<GObject*>(g_weak_ref_get(ref.get()))) == nullptr;
  });
  if (!available) {
    return;
  }
  for (const auto& ref : views_) {
    const GObjectPtr<WebKitWebView> view(static_cast<WebKitWebView*>(g_weak_ref_get(ref.get())));
    if (view == nullptr) {
      continue;
    }
    auto* state = static_cast<ViewRecovery*>(g_object_get_data(G_OBJECT(view.get()), kStateKey));
    if (state != nullptr && state->showing == RecoveryPageKind::kUnreachable) {
      try_again(view.get(), *state);
    }
  }
}

}  // namespace larkmoor::platform::gtk
