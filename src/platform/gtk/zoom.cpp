#include "platform/gtk/zoom.hpp"

#include <cmath>
#include <memory>
#include <optional>

#include "platform/zoom_steps.hpp"

namespace larkmoor::platform::gtk {
namespace {

// How WebKitGTK 2.50 hands back what a page left alone (measured): a key press or wheel event goes to the
// web process first, and one the page neither prevented nor used is emitted on the web view a second time,
// where the view's own handler now lets it pass (and then on to the window). So handlers connected after the
// view's own see exactly the handed-back events. For the wheel, "used" includes scrolling: a Ctrl+wheel turn
// over a page (or a part of it) that can scroll scrolls it and is never handed back.

// Ctrl, and no modifier but Shift beside it (Shift is part of typing "+" on many layouts).
bool only_control(guint state) {
  const auto mask = static_cast<guint>(gtk_accelerator_get_default_mod_mask());
  const guint held = state & mask & ~static_cast<guint>(GDK_SHIFT_MASK);
  return held == static_cast<guint>(GDK_CONTROL_MASK);
}

std::optional<ZoomChange> key_change(const GdkEventKey* event) {
  if (!only_control(event->state)) {
    return std::nullopt;
  }
  switch (event->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      return ZoomChange::kIn;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:  // Ctrl+Shift+minus
    case GDK_KEY_KP_Subtract:
      return ZoomChange::kOut;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
    case GDK_KEY_KP_Insert:  // the keypad's 0 without NumLock
      return ZoomChange::kReset;
    default:
      return std::nullopt;
  }
}

// Smooth scrolling (touchpads) comes in fractions of a wheel notch; a notch's worth zooms one step.
struct WheelTurn {
  double pending = 0.0;
};

std::optional<ZoomChange> wheel_change(const GdkEventScroll* event, WheelTurn& turn) {
  if (!only_control(event->state)) {
    return std::nullopt;
  }
  switch (event->direction) {
    case GDK_SCROLL_UP:
      return ZoomChange::kIn;
    case GDK_SCROLL_DOWN:
      return ZoomChange::kOut;
    case GDK_SCROLL_SMOOTH:
      turn.pending += event->delta_y;
      if (std::abs(turn.pending) < 1.0) {
        return std::nullopt;
      }
      {
        const ZoomChange change = turn.pending < 0 ? ZoomChange::kIn : ZoomChange::kOut;
        turn.pending = 0.0;
        return change;
      }
    default:
      return std::nullopt;
  }
}

void apply(WebKitWebView* view, ZoomChange change) {
  webkit_web_view_set_zoom_level(view, next_zoom_level(webkit_web_view_get_zoom_level(view), change));
}

}  // namespace

void zoom_on_keys_and_wheel(WebKitWebView* view) {
  g_signal_connect_after(view, "key-press-event",
                         G_CALLBACK(+[](GtkWidget* widget, GdkEventKey* event, gpointer) -> gboolean {
                           const auto change = key_change(event);
                           if (!change) {
                             return GDK_EVENT_PROPAGATE;
                           }
                           apply(WEBKIT_WEB_VIEW(widget), *change);
                           return GDK_EVENT_STOP;
                         }),
                         nullptr);
  g_signal_connect_data(
      view, "scroll-event",
      G_CALLBACK(+[](GtkWidget* widget, GdkEventScroll* event, gpointer data) -> gboolean {
        const auto change = wheel_change(event, *static_cast<WheelTurn*>(data));
        if (!change) {
          return GDK_EVENT_PROPAGATE;
        }
        apply(WEBKIT_WEB_VIEW(widget), *change);
        return GDK_EVENT_STOP;
      }),
      std::make_unique<WheelTurn>().release(),
      +[](gpointer data, GClosure*) { std::unique_ptr<WheelTurn>(static_cast<WheelTurn*>(data)); },
      G_CONNECT_AFTER);
}

}  // namespace larkmoor::platform::gtk
