/*
 * Builds one JavaScript source from two fixed halves with a list of quoted origins between them,
 * and registers it to run at document start in top frames. The script compares location.origin
 * with that list itself and returns at once on other pages. On a listed page it replaces
 * requestPermission, puts a proxy around the Notification constructor and overrides close() on the
 * prototype. The last two share the sets shown and closedByPage, which is how a "close" event is
 * told apart from a drop.
 */
#include "platform/gtk/product_notification_script.hpp"

#include <algorithm>
#include <string_view>

namespace larkmoor::platform::gtk {
namespace {

// Runs before the page's own scripts, so what it keeps of the engine's Notification is the engine's. The
// origins' list comes between the two halves.
constexpr std::string_view kOpening = R"js((() => {
  'use strict'
  const origins = [)js";
// The page can change prototypes later, so the engine's functions are kept in constants and called
// through Reflect.apply. close() marks the notification before calling the engine, so its "close"
// event already finds the mark. A notification in neither set has that event stopped and gets
// "error" instead; one that was shown first keeps its "close".
constexpr std::string_view kRest = R"js(]
  const Notice = window.Notification
  if (!origins.includes(location.origin) || typeof Notice !== 'function') return
  const apply = Reflect.apply

  const ask = Object.getOwnPropertyDescriptor(Notice, 'requestPermission')
  if (ask && typeof ask.value === 'function') {
    const engine = ask.value
    const granted = Promise.resolve('granted')
    // The engine's static attribute reads as a plain value that it keeps up to date: read it at each call.
    const answer = {
      requestPermission(callback) {
        if (Notice.permission !== 'granted') return apply(engine, this, arguments)
        if (typeof callback === 'function') queueMicrotask(() => callback('granted'))
        return granted
      },
    }.requestPermission
    Object.defineProperty(Notice, 'requestPermission', { ...ask, value: answer })
  }

  const global = Object.getOwnPropertyDescriptor(window, 'Notification')
  const engineClose = Notice.prototype.close
  const add = EventTarget.prototype.addEventListener
  const dispatch = EventTarget.prototype.dispatchEvent
  if (!global || typeof engineClose !== 'function') return
  const shown = new WeakSet()
  const closedByPage = new WeakSet()
  // A proxy, so that the page still sees the engine's constructor (its text, its statics, instanceof); its
  // listeners come first, before any of the page's, so that a drop's "close" never reaches the page.
  const Notification = new Proxy(Notice, {
    construct(target, args, newTarget) {
      const notice = Reflect.construct(target, args, newTarget)
      apply(add, notice, ['show', () => shown.add(notice)])
      apply(add, notice, ['close', (event) => {
        if (shown.has(notice) || closedByPage.has(notice)) return
        event.stopImmediatePropagation()
        apply(dispatch, notice, [new Event('error')])
      }])
      return notice
    },
  })
  Object.defineProperty(Notice.prototype, 'close', {
    value: {
      close() {
        closedByPage.add(this)
        return apply(engineClose, this, arguments)
      },
    }.close,
    writable: true,
    configurable: true,
  })
  Object.defineProperty(window, 'Notification', { ...global, value: Notification })
})()
)js";

// A serialised origin is scheme, host and port: nothing in it needs escaping in a JavaScript string. Any
// other text is left out rather than escaped.
bool plain_origin(std::string_view origin) {
  return !origin.empty() && std::ranges::all_of(origin, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view(".-:/[]").find(c) != std::string_view::npos;
  });
}

}  // namespace

void fix_product_notifications(WebKitUserContentManager* manager, std::span<const std::string> origins) {
  std::string list;
  for (const std::string& origin : origins) {
    if (plain_origin(origin)) {
      list += (list.empty() ? "'" : ", '") + origin + "'";
    }
  }
  // Also reached when every origin given was rejected.
  if (list.empty()) {
    return;
  }
  const std::string source = std::string(kOpening) + list + std::string(kRest);
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  // The manager takes its own reference, so the one from webkit_user_script_new is dropped next.
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace larkmoor::platform::gtk
