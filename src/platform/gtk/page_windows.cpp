#include "platform/gtk/page_windows.hpp"

#include <algorithm>
#include <memory>
#include <utility>

namespace larkmoor::platform::gtk {
namespace {

struct Follower {
  GtkWindow* window;
  PageWindowHooks hooks;
};

// The page's title; while it has none, its address, as a browser's tab shows it.
void set_title(GtkWindow* window, WebKitWebView* view, const std::string& untitled) {
  for (const char* text : {webkit_web_view_get_title(view), webkit_web_view_get_uri(view)}) {
    if (text != nullptr && *text != '\0') {
      gtk_window_set_title(window, text);
      return;
    }
  }
  gtk_window_set_title(window, untitled.c_str());
}

void on_ready_to_show(WebKitWebView*, gpointer data) {
  const auto* follower = static_cast<Follower*>(data);
  follower->hooks.show(follower->hooks.size);
}

void on_close(WebKitWebView*, gpointer data) {
  gtk_widget_destroy(GTK_WIDGET(static_cast<Follower*>(data)->window));
}

void on_title(GObject* view, GParamSpec*, gpointer data) {
  const auto* follower = static_cast<Follower*>(data);
  set_title(follower->window, WEBKIT_WEB_VIEW(view), follower->hooks.untitled);
}

}  // namespace

std::string only_where_nothing_opened(const std::string& source) {
  // A block, not a function: the script's declarations stay the page's globals. The line breaks keep a
  // script that ends in a line comment from swallowing the brace.
  return "if (window.opener === null) {\n" + source + "\n}\n";
}

Size page_window_size(Size opener) {
  return {std::max(kSmallestPageWindow.width, opener.width * 3 / 4),
          std::max(kSmallestPageWindow.height, opener.height * 3 / 4)};
}

void follow_page_window(GtkWindow* window, WebKitWebView* view, PageWindowHooks hooks) {
  auto owned = std::make_unique<Follower>(Follower{window, std::move(hooks)});
  Follower* follower = owned.get();
  // The view goes with the window that holds it, and its handlers with it.
  g_object_set_data_full(
      G_OBJECT(view), "larkmoor-page-window", owned.release(),
      +[](gpointer data) { std::unique_ptr<Follower>(static_cast<Follower*>(data)); });
  set_title(window, view, follower->hooks.untitled);
  g_signal_connect(view, "ready-to-show", G_CALLBACK(on_ready_to_show), follower);
  g_signal_connect(view, "close", G_CALLBACK(on_close), follower);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), follower);
  g_signal_connect(view, "notify::uri", G_CALLBACK(on_title), follower);
}

}  // namespace larkmoor::platform::gtk
