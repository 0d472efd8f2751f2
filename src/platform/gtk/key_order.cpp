#include "platform/gtk/key_order.hpp"

#include <webkit2/webkit2.h>

namespace larkmoor::platform::gtk {

void give_web_views_first_key_press(GtkWindow* window) {
  g_signal_connect(window, "key-press-event",
                   G_CALLBACK(+[](GtkWidget* widget, GdkEventKey* event, gpointer) -> gboolean {
                     GtkWindow* self = GTK_WINDOW(widget);
                     if (!WEBKIT_IS_WEB_VIEW(gtk_window_get_focus(self))) {
                       return GDK_EVENT_PROPAGATE;
                     }
                     // A web view takes every press first and hands back, by sending the same event to the
                     // window again, the ones its page left alone. Those must not reach the web view a second
                     // time, so the window's own handler never runs for them: this one does all of its steps.
                     if (gtk_window_propagate_key_event(self, event) == FALSE &&
                         gtk_window_activate_key(self, event) == FALSE) {
                       gtk_bindings_activate_event(G_OBJECT(self), event);
                     }
                     return GDK_EVENT_STOP;
                   }),
                   nullptr);
}

}  // namespace larkmoor::platform::gtk
