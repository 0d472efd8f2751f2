#include "platform/gtk/dropped_links.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/url/url.hpp"

namespace larkmoor::platform::gtk {
namespace {

// The dropped data comes from another program: only so much of it is looked at.
constexpr std::size_t kMaxUrls = 32;
constexpr std::size_t kMaxUrlLength = 8192;

struct DropWatch {
  std::function<bool(std::string_view)> admits;
  const GdkDragContext* drag = nullptr;  // the drag whose data `urls` holds
  std::vector<std::string> urls;         // parsed and serialised
  bool dropped = false;                  // the drag ended on the view; until the next commit

  void offer(std::string_view text) {
    if (urls.size() >= kMaxUrls || text.empty() || text.size() > kMaxUrlLength) {
      return;
    }
    if (auto parsed = url::parse(text)) {
      urls.push_back(parsed->serialize());
    }
  }

  [[nodiscard]] bool started(std::string_view uri) const {
    if (!dropped) {
      return false;
    }
    const auto parsed = url::parse(uri);
    return parsed &&
           (parsed->scheme() == "file" || std::ranges::find(urls, parsed->serialize()) != urls.end());
  }
};

gboolean on_drag_motion(GtkWidget*, GdkDragContext* drag, gint, gint, guint, gpointer data) {
  auto* watch = static_cast<DropWatch*>(data);
  if (watch->drag != drag) {
    watch->drag = drag;
    watch->urls.clear();
    watch->dropped = false;
  }
  return FALSE;  // only noted: the engine handles the drag
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext* drag, gint, gint, guint, gpointer data) {
  auto* watch = static_cast<DropWatch*>(data);
  if (watch->drag != drag) {
    watch->drag = drag;
    watch->urls.clear();
  }
  watch->dropped = true;
  return FALSE;  // the engine takes the drop
}

// The engine asks for the drag's data in every form it reads; the URLs among them are what a drop would load.
void on_drag_data(GtkWidget*, GdkDragContext* drag, gint, gint, GtkSelectionData* selection, guint, guint,
                  gpointer data) {
  auto* watch = static_cast<DropWatch*>(data);
  if (watch->drag != drag) {
    watch->drag = drag;
    watch->urls.clear();
    watch->dropped = false;
  }
  if (gchar** uris = gtk_selection_data_get_uris(selection)) {
    for (gchar** uri = uris; *uri != nullptr; ++uri) {
      watch->offer(*uri);
    }
    g_strfreev(uris);
    return;
  }
  // A Netscape URL is the URL, a line break and the link's title.
  const gint length = gtk_selection_data_get_length(selection);
  const guchar* bytes = gtk_selection_data_get_data(selection);
  if (bytes != nullptr && length > 0) {
    const std::string_view text(reinterpret_cast<const char*>(bytes),
                                std::min(static_cast<std::size_t>(length), kMaxUrlLength + 1));
    watch->offer(text.substr(0, text.find_first_of("\r\n")));
  }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* watch = static_cast<DropWatch*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || !watch->dropped) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri == nullptr || !watch->started(uri)) {
    return FALSE;
  }
  watch->dropped = false;  // one drop, one navigation
  const auto parsed = url::parse(uri);
  if (parsed->scheme() != "file" && watch->admits && watch->admits(parsed->serialize())) {
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_COMMITTED) {
    static_cast<DropWatch*>(data)->dropped = false;
  }
}

}  // namespace

void refuse_dropped_links(WebKitWebView* view, std::function<bool(std::string_view url)> admits) {
  auto owned = std::make_unique<DropWatch>();
  owned->admits = std::move(admits);
  DropWatch* watch = owned.get();
  g_object_set_data_full(G_OBJECT(view), "larkmoor-drop-watch", owned.release(),
                         [](gpointer data) { std::unique_ptr<DropWatch>(static_cast<DropWatch*>(data)); });
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), watch);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), watch);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data), watch);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), watch);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), watch);
}

}  // namespace larkmoor::platform::gtk
