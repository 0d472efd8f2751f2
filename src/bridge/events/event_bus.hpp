// Named events between the native side and pages, both ways. Pages listen through "plugin:event|listen"
// and get events through a delivery function the bridge script defines; native code listens with
// listen(). One lock guards the listener registry; event ids come from one atomic counter.
//
//   bus.listen("deep-link://new-url", [](const nlohmann::json& urls) { ... });
//   bus.emit("deep-link://new-url", nlohmann::json::array({"larkmoor://app"}));
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/events/event_target.hpp"

namespace larkmoor {

// Names of the page-side registry object and delivery function, the same in every page.
inline constexpr std::string_view kListenersObjectName = "__internal_unstable_listeners_object_id__";
inline constexpr std::string_view kListenersFunctionName = "__internal_unstable_listeners_function_id__";

class EventBus {
 public:
  // Evaluates a script in the page of one web view (from any thread; it is carried to the main thread).
  using Evaluate = std::function<void(const std::string& webview_label, std::string script)>;
  using NativeListener = std::function<void(const nlohmann::json& payload)>;
  // Queues work for the main thread (from any thread).
  using PostToMain = std::function<void(std::function<void()>)>;

  EventBus(Evaluate evaluate, PostToMain post_to_main)
      : evaluate_(std::move(evaluate)), post_to_main_(std::move(post_to_main)) {}

  // A page listener: records it in the page and in the registry, returns its new id. `event` must follow
  // the event-name rule (callers check it).
  std::uint32_t listen_from_page(const std::string& webview_label, const std::string& event,
                                 const EventTarget& target, std::uint32_t handler);
  void unlisten_from_page(const std::string& webview_label, const std::string& event, std::uint32_t id);
  // Forgets every page listener of a web view whose page has gone (a new document, or the web view closed).
  void forget_page(std::string_view webview_label);

  // A native listener; it is called for every emit of `event`, whatever the target, later on the main thread
  // (native listeners act on windows, and a page's emit arrives on a worker).
  void listen(std::string event, NativeListener listener);

  // To everyone.
  void emit(std::string_view event, const nlohmann::json& payload);
  // To the listeners whose target matches `target` (Any: everyone).
  void emit_to(const EventTarget& target, std::string_view event, const nlohmann::json& payload);

 private:
  struct PageListener {
    std::uint32_t id;
    EventTarget target;
  };
  void deliver(const EventTarget* target, std::string_view event, const nlohmann::json& payload);

  Evaluate evaluate_;
  PostToMain post_to_main_;
  std::atomic<std::uint32_t> next_id_{0};
  std::mutex mutex_;
  std::map<std::string, std::map<std::string, std::vector<PageListener>, std::less<>>, std::less<>> pages_;
  std::multimap<std::string, NativeListener, std::less<>> native_;
};

}  // namespace larkmoor
