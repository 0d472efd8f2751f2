/*
 * Listens to two signals of a web view and puts requests for another window to the application's
 * decider. The policy handler returns TRUE once it has settled a request and FALSE to leave it to
 * WebKit. The decider's answer matters only for modifier clicks; the other requests open nothing
 * in WebKit whatever it says.
 */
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

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  // Must precede the cast below: a response decision is a different type and carries no navigation
  // action.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const auto& decide = *static_cast<NewWindowDecider*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    decide(requested_uri(action), false);
    // Ignored even when the decider refuses, so the link does not fall back to WebKit's own
    // handling.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // The click is tested first, so the decider never hears of ordinary navigations.
  if (!is_modifier_click(action) || !decide(requested_uri(action), true)) {
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// window.open and the like come here without a policy decision first. Returning no web view opens nothing.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  (*static_cast<NewWindowDecider*>(data))(requested_uri(action), false);
  return nullptr;
}

// Each connection owns a heap copy of the decider, freed by the closure's notify when the handler
// is disconnected or the view is destroyed. The cast hides the handler's type, so its parameters
// must match the signal's.
template <typename Handler>
void connect(WebKitWebView* view, const char* signal, Handler handler, const NewWindowDecider& decide) {
  g_signal_connect_data(
      view, signal, G_CALLBACK(handler), std::make_unique<NewWindowDecider>(decide).release(),
      +[](gpointer data, GClosure*) {
        std::unique_ptr<NewWindowDecider>(static_cast<NewWindowDecider*>(data));
      },
      G_CONNECT_DEFAULT);
}

}  // namespace

// The two handlers hold separate copies, so state the decider keeps by value is not shared between
// them.
void intercept_new_window_requests(WebKitWebView* view, NewWindowDecider decide) {
  connect(view, "decide-policy", on_decide_policy, decide);
  connect(view, "create", on_create, decide);
}

}  // namespace larkmoor::platform::gtk
