/*
 * Answers a few browser shortcuts on a web view. A handler connected after the view's own turns a
 * key press into a BrowserKey, and act carries it out. The handler stops the event only when act
 * reports that something was done; otherwise the press travels on to the window.
 */
#include "platform/gtk/browser_keys.hpp"

#include <optional>

#include "platform/gtk/find_bar.hpp"

namespace larkmoor::platform::gtk {
namespace {

enum class BrowserKey { kReload, kReloadPastCache, kStop, kFind };

std::optional<BrowserKey> browser_key(const GdkEventKey* event) {
  // The mask drops Caps Lock and Num Lock, so F5 with Num Lock on still counts as having no
  // modifier. The comparisons below are exact: Ctrl+Alt+R matches nothing.
  const auto held = event->state & static_cast<guint>(gtk_accelerator_get_default_mod_mask());
  const auto control = static_cast<guint>(GDK_CONTROL_MASK);
  const auto shift = static_cast<guint>(GDK_SHIFT_MASK);
  // With Shift or Caps Lock the key value arrives as the capital letter; lowering it lets one case
  // serve both.
  switch (gdk_keyval_to_lower(event->keyval)) {
    case GDK_KEY_F5:
      if (held == 0) {
        return BrowserKey::kReload;
      }
      if (held == shift || held == control) {
        return BrowserKey::kReloadPastCache;
      }
      return std::nullopt;
    case GDK_KEY_r:
      if (held == control) {
        return BrowserKey::kReload;
      }
      if (held == (control | shift)) {
        return BrowserKey::kReloadPastCache;
      }
      return std::nullopt;
    case GDK_KEY_Escape:
      return held == 0 ? std::optional(BrowserKey::kStop) : std::nullopt;
    case GDK_KEY_f:
      return held == control ? std::optional(BrowserKey::kFind) : std::nullopt;
    default:
      return std::nullopt;
  }
}

// Whether the key did something; a key that did nothing goes on to the window's shortcuts.
bool act(WebKitWebView* view, BrowserKey key) {
  switch (key) {
    case BrowserKey::kReload:
      webkit_web_view_reload(view);
      return true;
    case BrowserKey::kReloadPastCache:
      webkit_web_view_reload_bypass_cache(view);
      return true;
    case BrowserKey::kStop:
      // Claiming the press here would keep Escape from the window's shortcuts even though there is
      // no load to stop.
      if (!webkit_web_view_is_loading(view)) {
        return false;
      }
      webkit_web_view_stop_loading(view);
      return true;
    case BrowserKey::kFind:
      return open_find_bar(view);
  }
  return false;
}

}  // namespace

void answer_browser_keys(WebKitWebView* view) {
  // After the view's own handler: only the presses the page left alone get here (see zoom.cpp).
  g_signal_connect_after(
      view, "key-press-event", G_CALLBACK(+[](GtkWidget* widget, GdkEventKey* event, gpointer) -> gboolean {
        const auto key = browser_key(event);
        return key && act(WEBKIT_WEB_VIEW(widget), *key) ? GDK_EVENT_STOP : GDK_EVENT_PROPAGATE;
      }),
      nullptr);
}

}  // namespace larkmoor::platform::gtk
