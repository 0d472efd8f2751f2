/*
 * Lays a button over a web view that shows which capture devices the page uses and offers to block
 * or allow them. Capture state changes, committed loads and reported refusals all end in
 * CaptureIndicator::refresh, which rebuilds the icons and the menu from the current state. A menu
 * choice goes through an idle callback to choose, which reports the change through the hooks, acts
 * on the page and refreshes again. The indicator is stored on the view under kIndicatorKey, and
 * both the idle callback and note_capture_refused find it there.
 */
#include "platform/gtk/capture_indicator.hpp"

#include <memory>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "base/translation.hpp"
#include "platform/gtk/gobject_ptr.hpp"

namespace larkmoor::platform::gtk {
namespace {

constexpr const char* kIndicatorKey = "larkmoor-capture-indicator";

// One row for each kind of capture, so that refresh, choose and the signal set-up can treat them
// alike. The texts are stored untranslated and go through tr when they are shown.
struct Device {
  PagePermission permission;
  const char* property;  // the web view's capture state
  const char* icon;
  WebKitMediaCaptureState (*state)(WebKitWebView*);
  void (*set_state)(WebKitWebView*, WebKitMediaCaptureState);
  const char* in_use;  // texts, for tr
  const char* blocked;
  const char* block;
  const char* allow;
  const char* allow_and_reload;
};

const Device kDevices[] = {
    {PagePermission::kCamera, "camera-capture-state", "camera-web-symbolic",
     webkit_web_view_get_camera_capture_state, webkit_web_view_set_camera_capture_state,
     tr_noop("Camera in use"), tr_noop("Camera blocked"), tr_noop("Block camera"), tr_noop("Allow camera"),
     tr_noop("Allow camera and reload")},
    {PagePermission::kMicrophone, "microphone-capture-state", "audio-input-microphone-symbolic",
     webkit_web_view_get_microphone_capture_state, webkit_web_view_set_microphone_capture_state,
     tr_noop("Microphone in use"), tr_noop("Microphone blocked"), tr_noop("Block microphone"),
     tr_noop("Allow microphone"), tr_noop("Allow microphone and reload")},
    {PagePermission::kScreen, "display-capture-state", "video-display-symbolic",
     webkit_web_view_get_display_capture_state, webkit_web_view_set_display_capture_state,
     tr_noop("Screen shared"), tr_noop("Screen sharing blocked"), tr_noop("Block screen sharing"),
     tr_noop("Allow screen sharing"), tr_noop("Allow screen sharing and reload")},
};

// Lives as data of the view, while the button belongs to the overlay around it. Either can go
// first, which is why the button is held by a weak pointer.
class CaptureIndicator {
 public:
  CaptureIndicator(WebKitWebView* view, CaptureIndicatorHooks hooks) : view_(view), hooks_(std::move(hooks)) {
    button_ = gtk_menu_button_new();
    // GTK sets button_ to null when the button goes, and refresh checks for that before touching
    // any widget.
    g_object_add_weak_pointer(G_OBJECT(button_), reinterpret_cast<gpointer*>(&button_));
    gtk_style_context_add_class(gtk_widget_get_style_context(button_), "osd");
    gtk_widget_set_halign(button_, GTK_ALIGN_END);
    gtk_widget_set_valign(button_, GTK_ALIGN_START);
    gtk_widget_set_margin_top(button_, 8);
    gtk_widget_set_margin_end(button_, 8);
    // A click on it must not take the keyboard from the page.
    gtk_widget_set_focus_on_click(button_, FALSE);
    icons_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_container_add(GTK_CONTAINER(button_), icons_);
    // Keeps a show_all on the window from revealing an empty button; only refresh decides on its
    // visibility.
    gtk_widget_set_no_show_all(button_, TRUE);
  }
  // If the button is still there, GTK must forget the address of button_, or it would later write
  // into freed memory.
  ~CaptureIndicator() {
    if (button_ != nullptr) {
      g_object_remove_weak_pointer(G_OBJECT(button_), reinterpret_cast<gpointer*>(&button_));
    }
  }
  CaptureIndicator(const CaptureIndicator&) = delete;
  CaptureIndicator& operator=(const CaptureIndicator&) = delete;

  [[nodiscard]] GtkWidget* button() const { return button_; }

  void committed(const char* uri) {
    committed_uri_ = uri != nullptr ? uri : "";
    blocked_.clear();  // a new page: what was blocked holds, but is no longer this page's to undo here
    refused_.clear();
    refresh();
  }

  // Adds to earlier refusals, and repeats change nothing. The refresh is needed because a refusal
  // can turn "Allow camera" into "Allow camera and reload".
  void refused(std::span<const PagePermission> permissions) {
    refused_.insert(permissions.begin(), permissions.end());
    refresh();
  }

  void refresh();
  void choose(PagePermission permission, bool allow);

 private:
  // A muted capture counts as in use too, so its icon stays while the page holds the device.
  [[nodiscard]] static bool in_use(WebKitMediaCaptureState state) {
    return state != WEBKIT_MEDIA_CAPTURE_STATE_NONE;
  }
  [[nodiscard]] std::string origin() const;

  WebKitWebView* view_;
  CaptureIndicatorHooks hooks_;
  GtkWidget* button_ = nullptr;  // weak: null once GTK has destroyed it
  GtkWidget* icons_ = nullptr;
  std::string committed_uri_;
  std::set<PagePermission> blocked_;  // from this indicator, since the page committed
  // Refused to the page since it committed. The engine keeps a refusal for the rest of the document and asks
  // no more: allowing such a device again takes a new document.
  std::set<PagePermission> refused_;
};

// Reduces the committed address to its scheme, host and port, the form in which the query hook is
// asked. The string is a separate allocation, so the origin can be released before it is read. The
// result is empty when WebKit gives no text for the origin.
std::string CaptureIndicator::origin() const {
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(committed_uri_.c_str());
  const GCharPtr text(origin != nullptr ? webkit_security_origin_to_string(origin) : nullptr);
  if (origin != nullptr) {
    webkit_security_origin_unref(origin);
  }
  return text ? text.get() : "";
}

// Rebuilds everything from scratch rather than updating it, so it can be called after any change
// and in any order. It does nothing once the button is gone.
void CaptureIndicator::refresh() {
  if (button_ == nullptr) {
    return;
  }
  gtk_container_foreach(
      GTK_CONTAINER(icons_), +[](GtkWidget* icon, gpointer) { gtk_widget_destroy(icon); }, nullptr);
  GtkWidget* menu = gtk_menu_new();
  std::string name;
  const std::string page_origin = origin();
  for (const Device& device : kDevices) {
    const bool using_it = in_use(device.state(view_));
    // A device blocked from here keeps its place although it is no longer in use; without that the
    // user would have no entry to allow it again.
    if (!using_it && !blocked_.contains(device.permission)) {
      continue;
    }
    GtkWidget* icon = gtk_image_new_from_icon_name(device.icon, GTK_ICON_SIZE_BUTTON);
    gtk_widget_set_sensitive(icon, using_it ? TRUE : FALSE);
    gtk_box_pack_start(GTK_BOX(icons_), icon, FALSE, FALSE, 0);
    // Builds the tooltip and accessible name, such as "Camera in use, Microphone blocked". It
    // stays empty when no device is listed, which hides the button at the end.
    name += (name.empty() ? "" : ", ") + std::string(tr(using_it ? device.in_use : device.blocked));

    // The entry offers the opposite of the present permission. A granted camera gives "Block
    // camera"; one not granted gives "Allow camera", or "Allow camera and reload" if this page was
    // refused it.
    const bool granted = hooks_.query(page_origin, device.permission) == PermissionState::kGranted;
    const bool reloads = !granted && refused_.contains(device.permission);
    GtkWidget* item = gtk_menu_item_new_with_label(tr(granted   ? device.block
                                                      : reloads ? device.allow_and_reload
                                                                : device.allow));
    // Holds a reference to the view, so the pointer is still valid when the idle callback runs.
    struct Choice {
      GObjectPtr<WebKitWebView> view;  // the indicator is found again through it, once the menu has gone
      PagePermission permission;
      bool allow;
    };
    // The closure owns this Choice and frees it along with the menu item. The idle source gets a
    // copy of its own with a second reference, because the item may be gone before it runs.
    g_signal_connect_data(
        item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
          const auto* choice = static_cast<Choice*>(data);
          // Choosing rebuilds the menu: not from inside its own item's signal.
          g_idle_add_full(
              G_PRIORITY_DEFAULT,
              +[](gpointer later) -> gboolean {
                const auto* chosen = static_cast<Choice*>(later);
                // The lookup gives null once the indicator's data has been removed from the view,
                // and the choice is then dropped.
                if (auto* indicator = static_cast<CaptureIndicator*>(
                        g_object_get_data(G_OBJECT(chosen->view.get()), kIndicatorKey))) {
                  indicator->choose(chosen->permission, chosen->allow);
                }
                return G_SOURCE_REMOVE;
              },
              std::make_unique<Choice>(Choice{retain(choice->view.get()), choice->permission, choice->allow})
                  .release(),
              +[](gpointer later) { std::unique_ptr<Choice>(static_cast<Choice*>(later)); });
        }),
        std::make_unique<Choice>(Choice{retain(view_), device.permission, !granted}).release(),
        +[](gpointer data, GClosure*) { std::unique_ptr<Choice>(static_cast<Choice*>(data)); },
        G_CONNECT_DEFAULT);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_widget_show_all(menu);
  // Replaces the previous menu and lets go of its items, the reason a choice is not handled inside
  // an item's signal.
  gtk_menu_button_set_popup(GTK_MENU_BUTTON(button_), menu);
  gtk_widget_set_tooltip_text(button_, name.c_str());
  if (AtkObject* accessible = gtk_widget_get_accessible(button_)) {
    atk_object_set_name(accessible, name.c_str());
  }
  gtk_widget_show_all(icons_);
  gtk_widget_set_visible(button_, name.empty() ? FALSE : TRUE);
}

// The hook runs first because the closing refresh asks the query hook for the permission again to
// label the entry.
void CaptureIndicator::choose(PagePermission permission, bool allow) {
  hooks_.change(PermissionChange{hooks_.label, committed_uri_, permission, allow});
  for (const Device& device : kDevices) {
    if (device.permission != permission) {
      continue;
    }
    if (allow) {
      blocked_.erase(permission);
      // Without an earlier refusal the page can simply ask again, so it is not reloaded. After a
      // reload, committed empties refused_.
      if (refused_.contains(permission)) {
        webkit_web_view_reload(view_);  // the new document asks again, and is answered anew
      }
    } else {
      // Recorded before the capture is stopped, so that a refresh set off by the state change
      // already finds the device blocked and keeps its icon.
      blocked_.insert(permission);
      if (in_use(device.state(view_))) {
        device.set_state(view_, WEBKIT_MEDIA_CAPTURE_STATE_NONE);  // the page's capture ends now
      }
    }
  }
  refresh();
}

}  // namespace

// Does nothing for a view without an indicator, so callers need not know whether it has one.
void note_capture_refused(WebKitWebView* view, std::span<const PagePermission> permissions) {
  if (auto* indicator = static_cast<CaptureIndicator*>(g_object_get_data(G_OBJECT(view), kIndicatorKey))) {
    indicator->refused(permissions);
  }
}

GtkWidget* with_capture_indicator(WebKitWebView* view, CaptureIndicatorHooks hooks) {
  // Both hooks are needed: refresh calls query and choose calls change, neither with a check.
  // Without them the bare view is returned, so the caller has to place the returned widget, not
  // the view.
  if (!hooks.query || !hooks.change) {
    return GTK_WIDGET(view);
  }
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
  // Owned by the view: its signals, which the indicator hears, end with it.
  auto* indicator = std::make_unique<CaptureIndicator>(view, std::move(hooks)).release();
  // The view's data now owns the indicator, and the callback deletes it when the view is finalized
  // or the key is set again.
  g_object_set_data_full(
      G_OBJECT(view), kIndicatorKey, indicator,
      +[](gpointer data) { std::unique_ptr<CaptureIndicator>(static_cast<CaptureIndicator*>(data)); });
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), indicator->button());
  for (const Device& device : kDevices) {
    const std::string signal = std::string("notify::") + device.property;
    g_signal_connect(view, signal.c_str(), G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                       static_cast<CaptureIndicator*>(data)->refresh();
                     }),
                     indicator);
  }
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView* changed, WebKitLoadEvent event, gpointer data) {
                     // The address belongs to the new page from this event on. Earlier load events
                     // leave the lists alone, since the old page is still the one shown.
                     if (event == WEBKIT_LOAD_COMMITTED) {
                       static_cast<CaptureIndicator*>(data)->committed(webkit_web_view_get_uri(changed));
                     }
                   }),
                   indicator);
  return overlay;
}

}  // namespace larkmoor::platform::gtk
