// Whom an event is for, or what a listener listens on. JSON form: {"kind": "Window", "label": "main"}; the
// kinds Any and App carry no label.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace larkmoor {

struct EventTarget {
  enum class Kind { kAny, kAnyLabel, kApp, kWindow, kWebview, kWebviewWindow };
  Kind kind = Kind::kAny;
  std::string label;  // empty for Any and App

  static EventTarget window(std::string label) { return {Kind::kWindow, std::move(label)}; }

  [[nodiscard]] nlohmann::json to_json() const;
  // Fails with a description of what is wrong with the JSON form.
  [[nodiscard]] static std::expected<EventTarget, std::string> from_json(const nlohmann::json& json);

  friend bool operator==(const EventTarget&, const EventTarget&) = default;
};

// Whether a listener registered with `listener` receives an event emitted to `emitted`. A listener on Any
// receives everything; labelled kinds meet on the same label, AnyLabel standing for all three of them.
[[nodiscard]] bool event_target_matches(const EventTarget& emitted, const EventTarget& listener);

}  // namespace larkmoor
