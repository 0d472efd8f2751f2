/*
 * Converts event targets to and from JSON and decides which listeners an emitted event reaches.
 * One name table serves both directions, so a kind written by to_json is read back by from_json.
 * Matching is symmetric: swapping the emitted and the listening target gives the same answer.
 */
#include "bridge/events/event_target.hpp"

#include <array>
#include <utility>

namespace larkmoor {
namespace {

using Kind = EventTarget::Kind;

// A kind without a row here would be written with an empty name, so a new Kind needs a row, and
// from_json's list of expected names must grow with it.
constexpr std::array<std::pair<Kind, std::string_view>, 6> kKindNames = {{
    {Kind::kAny, "Any"},
    {Kind::kAnyLabel, "AnyLabel"},
    {Kind::kApp, "App"},
    {Kind::kWindow, "Window"},
    {Kind::kWebview, "Webview"},
    {Kind::kWebviewWindow, "WebviewWindow"},
}};

bool is_labelled(Kind kind) {
  return kind != Kind::kAny && kind != Kind::kApp;
}

}  // namespace

nlohmann::json EventTarget::to_json() const {
  std::string_view name;
  for (const auto& [known, text] : kKindNames) {
    if (known == kind) {
      name = text;
    }
  }
  nlohmann::json json{{"kind", name}};
  if (is_labelled(kind)) {
    json["label"] = label;
  }
  return json;
}

std::expected<EventTarget, std::string> EventTarget::from_json(const nlohmann::json& json) {
  if (!json.is_object() || !json.contains("kind") || !json["kind"].is_string()) {
    return std::unexpected("expected an object with a string member `kind`");
  }
  const std::string& name = json["kind"].get_ref<const std::string&>();
  for (const auto& [kind, text] : kKindNames) {
    if (text != name) {
      continue;
    }
    // A label sent with Any or App is dropped rather than refused, so such targets still compare
    // equal.
    if (!is_labelled(kind)) {
      return EventTarget{kind, {}};
    }
    if (!json.contains("label") || !json["label"].is_string()) {
      return std::unexpected("target kind `" + name + "` needs a string member `label`");
    }
    return EventTarget{kind, json["label"].get<std::string>()};
  }
  return std::unexpected("unknown target kind `" + name +
                         "`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`");
}

bool event_target_matches(const EventTarget& emitted, const EventTarget& listener) {
  if (listener.kind == Kind::kAny || emitted.kind == Kind::kAny) {
    return true;
  }
  // Any has already returned, so App meets App alone.
  if (emitted.kind == Kind::kApp || listener.kind == Kind::kApp) {
    return emitted.kind == listener.kind;
  }
  if (emitted.label != listener.label) {
    return false;
  }
  // Labels are equal here: AnyLabel "main" meets Window "main", but Window "main" does not meet
  // Webview "main".
  return emitted.kind == Kind::kAnyLabel || listener.kind == Kind::kAnyLabel || emitted.kind == listener.kind;
}

}  // namespace larkmoor
