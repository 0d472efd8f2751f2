/*
 * Asks GDK for monitors and the pointer and answers in physical pixels, multiplying application
 * pixels by the scale factor of the monitor concerned. The full list and the lookup by window
 * share one conversion, so both describe a monitor alike. Nothing is cached, so each call reflects
 * what GDK knows at that moment.
 */
#include "platform/gtk/monitors.hpp"

#include <string>

namespace larkmoor::platform::gtk {
namespace {

// At scale 2, a monitor of 1920 x 1080 at x 1920 becomes 3840 x 2160 at x 3840. A monitor without
// a model gets an empty name.
Monitor describe(GdkMonitor* monitor) {
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle area{};
  GdkRectangle work_area{};
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work_area);
  const char* model = gdk_monitor_get_model(monitor);
  return Monitor{model != nullptr ? model : "",
                 {area.x * scale, area.y * scale},
                 {area.width * scale, area.height * scale},
                 {work_area.x * scale, work_area.y * scale},
                 {work_area.width * scale, work_area.height * scale},
                 static_cast<double>(scale),
                 gdk_monitor_is_primary(monitor) != FALSE};
}

}  // namespace

std::vector<Monitor> list_monitors() {
  std::vector<Monitor> monitors;
  GdkDisplay* display = gdk_display_get_default();
  const int count = display != nullptr ? gdk_display_get_n_monitors(display) : 0;
  for (int i = 0; i < count; ++i) {
    // A null monitor is skipped, so the list can be shorter than the count.
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) {
      monitors.push_back(describe(monitor));
    }
  }
  return monitors;
}

std::optional<Monitor> monitor_of(GtkWidget* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  GdkMonitor* monitor = gdk_window != nullptr
                            ? gdk_display_get_monitor_at_window(gtk_widget_get_display(window), gdk_window)
                            : nullptr;
  return monitor != nullptr ? std::optional<Monitor>(describe(monitor)) : std::nullopt;
}

Result<Point> pointer_position() {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  // Each step above passes a null on, so this one test covers a missing display, seat or pointer.
  if (pointer == nullptr) {
    return fail(ErrorCode::kUnavailable, "the desktop has no pointer");
  }
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  // Without a monitor the position stays unscaled; on one with scale 2, (700, 400) becomes (1400,
  // 800).
  const int scale = monitor != nullptr ? gdk_monitor_get_scale_factor(monitor) : 1;
  return Point{x * scale, y * scale};
}

}  // namespace larkmoor::platform::gtk
