#include "platform/gtk/new_window_requests.hpp"

#include <memory>
#include <utility>

namespace larkmoor::platform::gtk {
namespace {

constexpr guint kPrimaryButton = 1;

// A missing request or URI gives an empty string, which the decider then receives.
std::string requested_uri(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

// A click that asks for the link elsewhere: the primary button with Control or Shift, and neither Alt nor
// Super/Meta (those keep their own meanings).
bool is_modifier_click(WebKitNavigationAction* action) {
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
      webkit_navigation_action_get_mouse_button(action) != kPrimaryButton) {
    return false;
  }
  const guint modifiers = webkit_navigation_action_get_modifiers(action);
  const guint elsewhere = GDK_CONTROL_MASK | GDK_SHIFT_MASK;
  const guint excluded = GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK | GDK_MOD4_MASK;
  // Control alone or with Shift passes, Control with Alt does not. Lock keys are in neither mask
  // and change nothing.
  return (modifiers & elsewhere) != 0 && (modifiers & excluded) == 0;
}

enum class Asker { kLink, kForm, kScript };

// A link or a form that names a new window says what it is; window.open does not.
Asker asker_of(WebKitNavigationAction* action) {
  switch (webkit_navigation_action_get_navigation_type(action)) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
      return Asker::kLink;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return Asker::kForm;
    default:
      return Asker::kScript;
  }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const auto& handlers = *static_cast<NewWindowHandlers*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    const std::string url = requested_uri(action);
    const Asker asker = asker_of(action);
    if (asker == Asker::kScript && handlers.opens_page_window(url, true)) {
      // Let through, it comes back as "create", which makes the window.
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    // A window the engine made for the link would share the asker's user scripts and message handlers.
    const bool opens = asker == Asker::kLink && handlers.opens_page_window(url, false);
    webkit_policy_decision_ignore(decision);
    if (opens) {
      handlers.open_link_window(url);
    } else {
      handlers.decide(url, false);
    }
    return TRUE;
  }
  if (!is_modifier_click(action) || !handlers.decide(requested_uri(action), true)) {
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// window.open comes here without a policy decision first (a link or a form never gets here: its decision
// above ignores it). Returning no web view opens nothing.
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
  const auto& handlers = *static_cast<NewWindowHandlers*>(data);
  const std::string url = requested_uri(action);
  if (asker_of(action) == Asker::kScript && handlers.opens_page_window(url, true)) {
    WebKitWebView* opened = handlers.open_page_window(view);
    return opened != nullptr ? GTK_WIDGET(opened) : nullptr;
  }
  handlers.decide(url, false);
  return nullptr;
}

template <typename Handler>
void connect(WebKitWebView* view, const char* signal, Handler handler, const NewWindowHandlers& handlers) {
  g_signal_connect_data(
      view, signal, G_CALLBACK(handler), std::make_unique<NewWindowHandlers>(handlers).release(),
      +[](gpointer data, GClosure*) {
        std::unique_ptr<NewWindowHandlers>(static_cast<NewWindowHandlers*>(data));
      },
      G_CONNECT_DEFAULT);
}

}  // namespace

void intercept_new_window_requests(WebKitWebView* view, NewWindowHandlers handlers) {
  connect(view, "decide-policy", on_decide_policy, handlers);
  connect(view, "create", on_create, handlers);
}

}  // namespace larkmoor::platform::gtk
