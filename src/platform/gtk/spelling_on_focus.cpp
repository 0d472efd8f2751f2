#include "platform/gtk/spelling_on_focus.hpp"

#include <string>

#include "platform/gtk/spelling.hpp"

namespace larkmoor::platform::gtk {
namespace {

constexpr const char* kWorld = "larkmoor-text-focus";
constexpr const char* kHandler = "larkmoorTextFocus";
constexpr const char* kSetUpKey = "larkmoor-spelling-set-up";

// In a world of its own, where the page's scripts cannot post to its handler; one message per document at
// most. What the message says is not read: any message means a field took the focus.
constexpr const char* kWatcher = R"JS(
(() => {
  const textless = new Set(['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio', 'range', 'reset',
    'submit'])
  const editable = (node) => node instanceof Element && (node.isContentEditable || node.tagName === 'TEXTAREA' ||
    (node.tagName === 'INPUT' && !textless.has(node.type)))
  const focused = (event) => {
    if (editable(event.target)) {
      removeEventListener('focusin', focused, true)
      window.webkit.messageHandlers.larkmoorTextFocus.postMessage('')
    }
  }
  addEventListener('focusin', focused, true)
})()
)JS";

void on_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
  auto* context = WEBKIT_WEB_CONTEXT(data);
  if (g_object_get_data(G_OBJECT(context), kSetUpKey) == nullptr) {
    g_object_set_data(G_OBJECT(context), kSetUpKey, GINT_TO_POINTER(1));
    check_spelling_in_user_languages(context);
  }
}

}  // namespace

void check_spelling_from_first_text_focus(WebKitUserContentManager* manager, WebKitWebContext* context) {
  WebKitUserScript* script =
      webkit_user_script_new_for_world(kWatcher, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  const std::string signal = std::string("script-message-received::") + kHandler;
  g_signal_connect_object(manager, signal.c_str(), G_CALLBACK(on_message), context, G_CONNECT_DEFAULT);
  webkit_user_content_manager_register_script_message_handler_in_world(manager, kHandler, kWorld);
}

}  // namespace larkmoor::platform::gtk
