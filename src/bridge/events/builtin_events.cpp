/*
 * Turns a platform window event into a named event with a JSON payload and emits it to the window
 * the event's label names. describe picks name and payload by kind, and emit_window_event passes
 * them to the bus.
 */
#include "bridge/events/builtin_events.hpp"

namespace larkmoor {
namespace {

using Kind = platform::WindowEvent::Kind;

nlohmann::json size_json(const platform::Size& size) {
  return {{"width", size.width}, {"height", size.height}};
}
nlohmann::json point_json(const platform::Point& point) {
  return {{"x", point.x}, {"y", point.y}};
}

struct Described {
  const char* name;
  nlohmann::json payload;
};

// The names and payload shapes are what pages listen for, so a change here must be matched in the
// header's table and in the pages.
Described describe(const platform::WindowEvent& event) {
  switch (event.kind) {
    case Kind::kResized:
      return {"shell://resize", size_json(event.size)};
    case Kind::kMoved:
      return {"shell://move", point_json(event.position)};
    case Kind::kCloseRequested:
      return {"shell://close-requested", nullptr};
    case Kind::kDestroyed:
      return {"shell://destroyed", nullptr};
    case Kind::kFocused:
      return {"shell://focus", nullptr};
    case Kind::kBlurred:
      return {"shell://blur", nullptr};
    case Kind::kScaleChanged:
      return {"shell://scale-change", {{"scaleFactor", event.scale_factor}, {"size", size_json(event.size)}}};
    case Kind::kThemeChanged:
      return {"shell://theme-changed", event.theme};
    case Kind::kDragEntered:
      return {"shell://drag-enter", {{"position", point_json(event.position)}}};
    case Kind::kDragOver:
      return {"shell://drag-over", {{"position", point_json(event.position)}}};
    case Kind::kDragDropped:
      return {"shell://drag-drop", {{"position", point_json(event.position)}}};
    case Kind::kDragLeft:
      return {"shell://drag-leave", nullptr};
    case Kind::kWindowCreated:
      // The doubled braces matter: a list of string-keyed pairs becomes an object, {"label":
      // "main"}, while a single pair would become the array ["label", "main"].
      return {"shell://window-created", {{"label", event.label}}};
    case Kind::kWebviewCreated:
      return {"shell://webview-created", {{"label", event.label}}};
    case Kind::kDocumentCommitted:
      break;  // the bridge's own bookkeeping; no page hears of it
  }
  // Reached for a committed document; the empty name is never emitted, because the caller returns
  // first for that kind.
  return {"", nullptr};
}

}  // namespace

void emit_window_event(EventBus& bus, const platform::WindowEvent& event) {
  const Described described = describe(event);
  if (event.kind == Kind::kDocumentCommitted) {
    return;
  }
  bus.emit_to(EventTarget::window(event.label), described.name, described.payload);
}

}  // namespace larkmoor
