#include "window_probe.hpp"

#include <gtk/gtk.h>

#include <string_view>

namespace larkmoor::engine_test {
namespace {

// By type name, so that the probe needs no engine headers: the page's WebKitWebView and the inspector's
// WebKitWebViewBase alike.
std::size_t count_web_views(GtkWidget* widget) {
  if (gtk_widget_get_mapped(widget) == FALSE) {
    return 0;
  }
  std::size_t count = std::string_view(G_OBJECT_TYPE_NAME(widget)).starts_with("WebKitWebView") ? 1 : 0;
  // With internal children: a docked inspector is the page's web view's own child.
  if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer total) { *static_cast<std::size_t*>(total) += count_web_views(child); },
        &count);
  }
  return count;
}

}  // namespace

std::size_t mapped_web_views() {
  std::size_t count = 0;
  GList* windows = gtk_window_list_toplevels();
  for (GList* window = windows; window != nullptr; window = window->next) {
    count += count_web_views(static_cast<GtkWidget*>(window->data));
  }
  g_list_free(windows);
  return count;
}

}  // namespace larkmoor::engine_test
