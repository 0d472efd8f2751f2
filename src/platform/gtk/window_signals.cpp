/*
 * Translates GTK signals of a window and its web view into WindowEvents for the hooks' owner. One
 * Watch per window holds the hooks, the last reported geometry and the drag state, and each
 * handler receives it as its user data. Sizes and positions are converted from GTK's logical units
 * to device pixels before they are compared or reported. The handlers only observe: those that
 * return a value return FALSE, so GTK and the web view go on handling the event.
 */
#include "platform/gtk/window_signals.hpp"

#include <memory>

namespace larkmoor::platform::gtk {
namespace {

using Kind = WindowEvent::Kind;

// Owned by the window through its object data; the window and view pointers here hold no
// reference.
struct Watch {
  WindowHooks hooks;
  GtkWindow* window = nullptr;
  GtkWidget* view = nullptr;
  // Last values reported, in device pixels, kept so that repeated signals with unchanged geometry
  // stay silent.
  Size size;
  Point position;
  bool dragging = false;

  int scale() const { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }

  // Every event carries the window's label and its current scale; kinds without a size or position
  // leave those at their defaults.
  void report(Kind kind, Size event_size = {}, Point event_position = {}) const {
    if (hooks.report) {
      hooks.report(
          WindowEvent{kind, hooks.label, event_size, event_position, static_cast<double>(scale()), {}});
    }
  }
};

// The window's inner area is the web view's: the menu bar above it is the window's own.
void on_view_allocated(GtkWidget*, GdkRectangle* allocation, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  const int scale = watch->scale();
  // An allocation of 800 by 600 at scale 2 is reported as 1600 by 1200.
  const Size size{allocation->width * scale, allocation->height * scale};
  if (size != watch->size) {
    watch->size = size;
    watch->report(Kind::kResized, size);
  }
}

// Reports where the view's top left corner is, not the window's: the view's offset inside the
// window is added before scaling. A window at (100, 50) with the view 30 below its top, at scale
// 2, gives (200, 160).
gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  const int scale = watch->scale();
  GtkAllocation view{};
  gtk_widget_get_allocation(watch->view, &view);
  const Point position{(event->x + view.x) * scale, (event->y + view.y) * scale};
  if (position != watch->position) {
    watch->position = position;
    watch->report(Kind::kMoved, {}, position);
  }
  return FALSE;
}

gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  const int scale = watch->scale();
  const Point position{x * scale, y * scale};
  // GTK has no separate enter signal, so the first motion after a leave or drop stands for it:
  // kDragEntered goes out once, followed by kDragOver for the same position.
  if (!watch->dragging) {
    watch->dragging = true;
    watch->report(Kind::kDragEntered, {}, position);
  }
  watch->report(Kind::kDragOver, {}, position);
  return FALSE;  // the web view handles the drag itself
}

}  // namespace

std::string current_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean prefer_dark = FALSE;
  gchar* theme_name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme_name,
               nullptr);
  // g_object_get hands over a copy of the string, freed below once it is in `name`; a null name
  // becomes empty and matches no suffix.
  const std::string name = theme_name != nullptr ? theme_name : "";
  g_free(theme_name);
  // Either the preference or the theme's name is enough: "Adwaita-dark" is dark even with the
  // preference off. The suffix match is case-sensitive.
  return prefer_dark || name.ends_with("-dark") || name.ends_with(":dark") ? "dark" : "light";
}

void connect_window_signals(GtkWindow* window, WebKitWebView* view, WindowHooks hooks) {
  auto owned = std::make_unique<Watch>();
  owned->hooks = std::move(hooks);
  owned->window = window;
  owned->view = GTK_WIDGET(view);
  Watch* watch = owned.get();
  // The window frees the Watch when it is finalized, which comes after "destroy", so the handler
  // for that signal can still use it. Call this once per window: a second call would replace the
  // data under this key and free a Watch that the first handlers still point to.
  g_object_set_data_full(G_OBJECT(window), "larkmoor-watch", owned.release(),
                         [](gpointer data) { std::unique_ptr<Watch>(static_cast<Watch*>(data)); });

  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), watch);
  g_signal_connect(view, "size-allocate", G_CALLBACK(on_view_allocated), watch);
  g_signal_connect(window, "window-state-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer data) {
                     // Unlike `report`, on_state and on_destroy are called without a check, so
                     // both must be set.
                     static_cast<Watch*>(data)->hooks.on_state(event->new_window_state);
                     return FALSE;
                   }),
                   watch);
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) {
                     static_cast<Watch*>(data)->report(Kind::kCloseRequested);
                     return FALSE;  // asked already: only a close that everything let through comes here
                   }),
                   watch);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* w = static_cast<Watch*>(data);
                     // The event goes out before on_destroy, while the window's owner has not yet
                     // been told to let go.
                     w->report(Kind::kDestroyed);
                     w->hooks.on_destroy();
                   }),
                   watch);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) {
                     static_cast<Watch*>(data)->report(Kind::kFocused);
                     return FALSE;
                   }),
                   watch);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) {
                     static_cast<Watch*>(data)->report(Kind::kBlurred);
                     return FALSE;
                   }),
                   watch);
  g_signal_connect(window, "notify::scale-factor", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                     auto* w = static_cast<Watch*>(data);
                     // Carries the size last stored by on_view_allocated; report reads the new
                     // scale itself.
                     w->report(Kind::kScaleChanged, w->size);
                   }),
                   watch);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), watch);
  g_signal_connect(view, "drag-leave", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, guint, gpointer data) {
                     auto* w = static_cast<Watch*>(data);
                     // Cleared so that a drag coming back reports kDragEntered again.
                     w->dragging = false;
                     w->report(Kind::kDragLeft);
                   }),
                   watch);
  g_signal_connect(view, "drag-drop",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer data) {
                     auto* w = static_cast<Watch*>(data);
                     w->dragging = false;
                     const int scale = w->scale();
                     w->report(Kind::kDragDropped, {}, Point{x * scale, y * scale});
                     return FALSE;
                   }),
                   watch);
}

}  // namespace larkmoor::platform::gtk
