#include "platform/gtk/top_document_input.hpp"

#include <memory>
#include <string>

#include "platform/gtk/gobject_ptr.hpp"

namespace larkmoor::platform::gtk {
namespace {

constexpr const char* kWorld = "larkmoor-top-document";
constexpr const char* kHandler = "larkmoorTopDocument";
constexpr const char* kStateKey = "larkmoor-top-document-input";

// Runs in the top frame's own world before any of the page's scripts, so that its listeners come first.
// "input": a trusted press reached this document while it had the focus and no frame of it did; "blur": the
// window lost the focus, to a frame of it or to anything else, or a press came that does not count.
//
// A frame that loses the focus to a press runs its blur handlers inside that press's user gesture, and the
// engine lets timers started then carry the gesture on for up to a second: a press here counts only once
// `carried` milliseconds have passed since the focus last came back from a frame, by a press here or
// otherwise.
constexpr const char* kWatcher = R"js((() => {
  'use strict'
  const carried = 1500
  const now = () => performance.now()
  const post = (what) => window.webkit.messageHandlers.larkmoorTopDocument.postMessage(what)
  const frameLike = (element) =>
    element instanceof HTMLIFrameElement || element instanceof HTMLFrameElement ||
    element instanceof HTMLObjectElement || element instanceof HTMLEmbedElement
  const focusedHere = () => {
    if (!document.hasFocus()) return false
    let active = document.activeElement
    while (active && active.shadowRoot && active.shadowRoot.activeElement) active = active.shadowRoot.activeElement
    return !frameLike(active)
  }
  let returned = -Infinity
  const pressed = (event) => {
    if (!event.isTrusted) return
    const here = focusedHere()
    if (!here) returned = now()
    post(here && now() - returned >= carried ? 'input' : 'blur')
  }
  for (const type of ['pointerdown', 'mousedown', 'touchstart', 'keydown']) addEventListener(type, pressed, true)
  // Whether the window's focus went to a frame of it (the document keeps the focus then) rather than away.
  let toFrame = false
  addEventListener('blur', (event) => {
    if (!event.isTrusted || event.target !== window) return
    toFrame = document.hasFocus()
    post('blur')
  }, true)
  addEventListener('focus', (event) => {
    if (!event.isTrusted || event.target !== window || !toFrame) return
    toFrame = false
    returned = now()
  }, true)
})()
)js";

struct State {
  bool has_input = false;
  // A press reached this web view since its top document last said it lost the focus or did not get one. A
  // window that window.open made shares its opener's handler, so what its top document says reaches this
  // view's handler too: an input counts only after a press of this view's.
  bool pressed = false;
};

State& state_of(WebKitWebView* view) {
  return attached<State>(view, kStateKey);
}

// Any press the user makes: until the top document says it got it, it may have gone to a frame.
gboolean on_press(GtkWidget* view, GdkEvent* event, gpointer) {
  const GdkEventType type = gdk_event_get_event_type(event);
  if (type == GDK_BUTTON_PRESS || type == GDK_KEY_PRESS || type == GDK_TOUCH_BEGIN) {
    State& state = state_of(WEBKIT_WEB_VIEW(view));
    state.has_input = false;
    state.pressed = true;
  }
  return FALSE;
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer view) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  const GCharPtr text(jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr);
  State& state = state_of(WEBKIT_WEB_VIEW(view));
  state.has_input = state.pressed && text && std::string_view(text.get()) == "input";
  // A press comes with more than one "input"; the next press of another window's comes after a "blur".
  state.pressed = state.has_input;
}

}  // namespace

void follow_top_document_input(WebKitUserContentManager* manager, WebKitWebView* view) {
  (void)state_of(view);
  WebKitUserScript* script =
      webkit_user_script_new_for_world(kWatcher, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  const std::string signal = std::string("script-message-received::") + kHandler;
  g_signal_connect_object(manager, signal.c_str(), G_CALLBACK(on_message), view, G_CONNECT_DEFAULT);
  webkit_user_content_manager_register_script_message_handler_in_world(manager, kHandler, kWorld);
  for (const char* press : {"button-press-event", "key-press-event", "touch-event"}) {
    g_signal_connect(view, press, G_CALLBACK(on_press), nullptr);
  }
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView* changed, WebKitLoadEvent event, gpointer) {
                     if (event == WEBKIT_LOAD_COMMITTED) {
                       state_of(changed).has_input = false;
                     }
                   }),
                   nullptr);
}

bool top_document_has_input(WebKitWebView* view) {
  return state_of(view).has_input;
}

}  // namespace larkmoor::platform::gtk
