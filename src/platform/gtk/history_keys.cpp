#include "platform/gtk/history_keys.hpp"

#include <optional>

namespace larkmoor::platform::gtk {
namespace {

enum class Step { kBack, kForward };

// The X server's numbers for the buttons a mouse has for back and forward (GDK passes them on).
constexpr guint kBackButton = 8;
constexpr guint kForwardButton = 9;

std::optional<Step> key_step(const GdkEventKey* event) {
  const auto mask = static_cast<guint>(gtk_accelerator_get_default_mod_mask());
  if ((event->state & mask) != static_cast<guint>(GDK_MOD1_MASK)) {
    return std::nullopt;
  }
  switch (event->keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return Step::kBack;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return Step::kForward;
    default:
      return std::nullopt;
  }
}

std::optional<Step> button_step(const GdkEventButton* event) {
  if (event->type != GDK_BUTTON_PRESS) {
    return std::nullopt;
  }
  switch (event->button) {
    case kBackButton:
      return Step::kBack;
    case kForwardButton:
      return Step::kForward;
    default:
      return std::nullopt;
  }
}

void take(WebKitWebView* view, Step step) {
  if (step == Step::kBack && webkit_web_view_can_go_back(view)) {
    webkit_web_view_go_back(view);
  } else if (step == Step::kForward && webkit_web_view_can_go_forward(view)) {
    webkit_web_view_go_forward(view);
  }
}

}  // namespace

void navigate_history_on_keys_and_buttons(WebKitWebView* view) {
  g_signal_connect(view, "key-press-event",
                   G_CALLBACK(+[](GtkWidget* widget, GdkEventKey* event, gpointer) -> gboolean {
                     const auto step = key_step(event);
                     if (!step) {
                       return GDK_EVENT_PROPAGATE;
                     }
                     take(WEBKIT_WEB_VIEW(widget), *step);
                     return GDK_EVENT_STOP;
                   }),
                   nullptr);
  g_signal_connect(view, "button-press-event",
                   G_CALLBACK(+[](GtkWidget* widget, GdkEventButton* event, gpointer) -> gboolean {
                     const auto step = button_step(event);
                     if (!step) {
                       return GDK_EVENT_PROPAGATE;
                     }
                     take(WEBKIT_WEB_VIEW(widget), *step);
                     return GDK_EVENT_STOP;
                   }),
                   nullptr);
}

}  // namespace larkmoor::platform::gtk
