/*
 * Keeps the registry of event listeners and writes the scripts that register them in pages and
 * deliver events to them. A page listener lives in two places, the page's own registry object and
 * pages_, joined by an id from one counter. emit and emit_to both end in deliver, which picks the
 * receivers under the lock and calls out after releasing it. Page listeners are reached through
 * evaluate_, native ones through post_to_main_.
 */
#include "bridge/events/event_bus.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "bridge/events/event_name.hpp"

namespace larkmoor {
namespace {

// Invalid UTF-8 becomes the replacement character; the default handler would throw and lose the
// whole event.
std::string dump(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The event name goes between single quotes as it is: the name rule admits no quote or backslash.
// The scripts are formatted, not concatenated: GCC 14 warns (-Wrestrict, a false positive) on long chains of
// std::string operator+.
std::string registration_script(const std::string& event, std::uint32_t id, const EventTarget& target,
                                std::uint32_t handler) {
  return fmt::format(R"((function () {{
  if (!window['{0}']) {{
    Object.defineProperty(window, '{0}', {{ value: Object.create(null) }})
  }}
  const registry = window['{0}']
  if (!registry['{1}']) {{
    Object.defineProperty(registry, '{1}', {{ value: Object.create(null) }})
  }}
  Object.defineProperty(registry['{1}'], '{2}', {{
    value: {{ target: {3}, handlerId: {4} }},
    configurable: true
  }})
}})())",
                     kListenersObjectName, event, id, dump(target.to_json()), handler);
}

// One script serves all matching listeners of a page: ids 3 and 7 are passed as [3,7]. A page that
// has not defined the delivery function skips the event without an error.
std::string delivery_script(std::string_view event, const nlohmann::json& payload,
                            const std::vector<std::uint32_t>& ids) {
  return fmt::format(R"((function () {{
  const deliver = window['{0}']
  if (deliver) {{
    deliver({{ event: '{1}', payload: {2} }}, {3})
  }}
}})())",
                     kListenersFunctionName, event, dump(payload), dump(ids));
}

}  // namespace

std::uint32_t EventBus::listen_from_page(const std::string& webview_label, const std::string& event,
                                         const EventTarget& target, std::uint32_t handler) {
  const std::uint32_t id = next_id_.fetch_add(1);
  // Registered in the page before the id enters pages_: any delivery naming this id is then handed
  // to evaluate_ after the registration. In the other order an emit in between could reach the
  // page first.
  evaluate_(webview_label, registration_script(event, id, target, handler));
  const std::lock_guard lock(mutex_);
  pages_[webview_label][event].push_back({id, target});
  return id;
}

// Removes the native entry first, so later emits no longer pick the id; one that has already
// collected it may still deliver. An unknown id removes nothing, but the script is sent all the
// same. The event name sits in single quotes there, so it must follow the name rule.
void EventBus::unlisten_from_page(const std::string& webview_label, const std::string& event,
                                  std::uint32_t id) {
  {
    const std::lock_guard lock(mutex_);
    if (const auto page = pages_.find(webview_label); page != pages_.end()) {
      if (const auto listeners = page->second.find(event); listeners != page->second.end()) {
        std::erase_if(listeners->second, [id](const PageListener& listener) { return listener.id == id; });
      }
    }
  }
  evaluate_(webview_label, fmt::format("window.__SHELL_EVENT_PLUGIN_INTERNALS__ && "
                                       "window.__SHELL_EVENT_PLUGIN_INTERNALS__.unregisterListener('{}', {})",
                                       event, id));
}

void EventBus::forget_page(std::string_view webview_label) {
  const std::lock_guard lock(mutex_);
  if (const auto page = pages_.find(webview_label); page != pages_.end()) {
    pages_.erase(page);
  }
}

// Several listeners may share an event and are posted in the order they were added. One added
// under an invalid name is never called, because deliver rejects such names.
void EventBus::listen(std::string event, NativeListener listener) {
  const std::lock_guard lock(mutex_);
  native_.emplace(std::move(event), std::move(listener));
}

void EventBus::emit(std::string_view event, const nlohmann::json& payload) {
  deliver(nullptr, event, payload);
}

void EventBus::emit_to(const EventTarget& target, std::string_view event, const nlohmann::json& payload) {
  // Any is turned into the null target, which deliver treats as everyone without comparing
  // targets.
  deliver(target.kind == EventTarget::Kind::kAny ? nullptr : &target, event, payload);
}

void EventBus::deliver(const EventTarget* target, std::string_view event, const nlohmann::json& payload) {
  if (!is_valid_event_name(event)) {
    // Pages could not have listened to it, and it would not fit the delivery script's quotes.
    return;
  }
  // Copies taken under the lock, so the sending below works on a snapshot and later registry
  // changes do not disturb it.
  std::vector<NativeListener> natives;
  std::vector<std::pair<std::string, std::vector<std::uint32_t>>> deliveries;
  {
    const std::lock_guard lock(mutex_);
    const auto [first, last] = native_.equal_range(event);
    for (auto entry = first; entry != last; ++entry) {
      natives.push_back(entry->second);
    }
    for (const auto& [webview, events] : pages_) {
      const auto listeners = events.find(event);
      if (listeners == events.end()) {
        continue;
      }
      std::vector<std::uint32_t> ids;
      for (const PageListener& listener : listeners->second) {
        // The target filters page listeners alone; native ones were collected above regardless.
        // With listener 3 on Any and 5 on window "settings", an emit to window "main" picks just
        // 3.
        if (target == nullptr || event_target_matches(*target, listener.target)) {
          ids.push_back(listener.id);
        }
      }
      if (!ids.empty()) {
        deliveries.emplace_back(webview, std::move(ids));
      }
    }
  }
  // Called without the lock, so a listener may emit or listen in turn.
  for (NativeListener& listener : natives) {
    // Each task gets its own copy of the payload, since the caller's reference may be gone when
    // the main thread runs it.
    post_to_main_([listener = std::move(listener), payload] { listener(payload); });
  }
  for (const auto& [webview, ids] : deliveries) {
    evaluate_(webview, delivery_script(event, payload, ids));
  }
}

}  // namespace larkmoor
