// The desktop's monitors and the mouse pointer as GDK sees them, converted to physical pixels (GDK speaks in
// application pixels, which a scale factor of 2 makes half as many).
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <vector>

#include "base/result.hpp"
#include "platform/platform.hpp"

namespace larkmoor::platform::gtk {

// Main thread, as everything below.
[[nodiscard]] std::vector<Monitor> list_monitors();
// The monitor GDK places `window` on; nothing before it is realised.
[[nodiscard]] std::optional<Monitor> monitor_of(GtkWidget* window);
[[nodiscard]] Result<Point> pointer_position();

}  // namespace larkmoor::platform::gtk
