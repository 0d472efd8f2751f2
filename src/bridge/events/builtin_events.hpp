// The events the shell itself emits about its windows, to the window they concern (target Window with
// its label). Their names and payloads, all in physical pixels:
//
//   "shell://resize"           {"width": w, "height": h}            the new inner size
//   "shell://move"             {"x": x, "y": y}                     the new inner position
//   "shell://close-requested"  null
//   "shell://destroyed"        null
//   "shell://focus"            null
//   "shell://blur"             null
//   "shell://scale-change"     {"scaleFactor": s, "size": {"width": w, "height": h}}
//   "shell://theme-changed"    "light" or "dark"
//   "shell://drag-enter"       {"position": {"x": x, "y": y}}       relative to the web view
//   "shell://drag-over"        {"position": {"x": x, "y": y}}
//   "shell://drag-drop"        {"position": {"x": x, "y": y}}
//   "shell://drag-leave"       null
//   "shell://window-created"   {"label": label}
//   "shell://webview-created"  {"label": label}
#pragma once

#include "bridge/events/event_bus.hpp"
#include "platform/platform.hpp"

namespace larkmoor {

void emit_window_event(EventBus& bus, const platform::WindowEvent& event);

}  // namespace larkmoor
