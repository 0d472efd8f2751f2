/*
 * Connects two signals of a web view to callbacks the application supplies. A permission request
 * becomes a list of PagePermission values and goes to the decider with an answer closure, which
 * may run long after the signal handler has returned. A permission state query is settled before
 * its handler returns, from the value the callback gives. Each callback is a heap copy that
 * belongs to its signal connection and goes with it.
 */
#include "platform/gtk/permission_requests.hpp"

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/gtk/capture_indicator.hpp"
#include "platform/gtk/gobject_ptr.hpp"

namespace larkmoor::platform::gtk {
namespace {

// The list is never empty: a request of no known kind, or a media request that names no known
// device, gives kOther. Only a media request can give two entries, so a call for camera and
// microphone gives {kCamera, kMicrophone}.
std::vector<PagePermission> asked_for(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    std::vector<PagePermission> devices;
    // The display test comes first and excludes the camera one, so a screen capture is never put
    // to the user as a camera. Audio is tested on its own because it can come with either.
    if (webkit_user_media_permission_is_for_display_device(media)) {
      devices.push_back(PagePermission::kScreen);
    } else if (webkit_user_media_permission_is_for_video_device(media)) {
      devices.push_back(PagePermission::kCamera);
    }
    if (webkit_user_media_permission_is_for_audio_device(media)) {
      devices.push_back(PagePermission::kMicrophone);
    }
    return devices.empty() ? std::vector{PagePermission::kOther} : devices;
  }
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
    return {PagePermission::kNotifications};
  }
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
    return {PagePermission::kClipboardRead};
  }
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
    return {PagePermission::kLocation};
  }
  if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) {
    return {PagePermission::kStorageAccess};
  }
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) {
    return {PagePermission::kPointerLock};
  }
  if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) {
    return {PagePermission::kMediaKeys};
  }
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    return {PagePermission::kDeviceInfo};
  }
  return {PagePermission::kOther};
}

// A view that may go while its request waits for an answer.
struct WeakView {
  // GLib keeps track of a weak reference by its address, so this object must not be copied or
  // moved; the answer closure shares it through a pointer instead.
  GWeakRef ref;
  explicit WeakView(WebKitWebView* view) { g_weak_ref_init(&ref, view); }
  ~WeakView() { g_weak_ref_clear(&ref); }
  WeakView(const WeakView&) = delete;
  WeakView& operator=(const WeakView&) = delete;
};

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
  const auto& decide = *static_cast<PermissionDecider*>(data);
  // The request lives until it is answered, however late that is; the view may go meanwhile.
  auto held = std::make_shared<GObjectPtr<WebKitPermissionRequest>>(retain(request));
  std::vector<PagePermission> asked = asked_for(request);
  const bool media = WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request);
  const auto weak_view = std::make_shared<WeakView>(view);
  decide(asked, [held, media, asked, weak_view](bool allowed) {
    // Copies of this closure share one `held`, so once any of them has answered, a further call
    // finds it empty and does nothing.
    if (!*held) {
      return;
    }
    if (allowed) {
      webkit_permission_request_allow(held->get());
    } else {
      webkit_permission_request_deny(held->get());
      // Taking the weak reference gives a strong one, or null when the view is gone; it keeps the
      // view alive while the refusal is noted.
      if (const GObjectPtr<WebKitWebView> told(static_cast<WebKitWebView*>(g_weak_ref_get(&weak_view->ref)));
          media && told) {
        note_capture_refused(told.get(), asked);
      }
    }
    held->reset();
  });
  // TRUE claims the request although the answer may still be pending; FALSE would let WebKit's
  // default handler deny it at once.
  return TRUE;
}

// The Permissions API's names of what the engine may ask about.
std::optional<PagePermission> permission_named(std::string_view name) {
  static constexpr std::pair<std::string_view, PagePermission> kNames[] = {
      {"notifications", PagePermission::kNotifications},
      {"camera", PagePermission::kCamera},
      {"microphone", PagePermission::kMicrophone},
      {"display-capture", PagePermission::kScreen},
      {"clipboard-read", PagePermission::kClipboardRead},
      {"geolocation", PagePermission::kLocation},
      {"midi", PagePermission::kMidi},
      {"storage-access", PagePermission::kStorageAccess},
  };
  for (const auto& [known, permission] : kNames) {
    if (name == known) {
      return permission;
    }
  }
  // Names match exactly; with no match the query handler returns FALSE and leaves the query to the
  // engine.
  return std::nullopt;
}

gboolean on_query_permission_state(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer data) {
  const char* name = webkit_permission_state_query_get_name(query);
  const auto permission = permission_named(name != nullptr ? name : "");
  WebKitSecurityOrigin* origin = webkit_permission_state_query_get_security_origin(query);
  if (!permission || origin == nullptr) {
    return FALSE;
  }
  // Owns the text for the whole switch, since the callback gets only a view of it.
  const GCharPtr origin_text(webkit_security_origin_to_string(origin));
  switch ((*static_cast<PermissionQuery*>(data))(origin_text ? origin_text.get() : "", *permission)) {
    case PermissionState::kGranted:
      webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_GRANTED);
      break;
    case PermissionState::kDenied:
      webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_DENIED);
      break;
    case PermissionState::kPrompt:
      webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_PROMPT);
      break;
  }
  return TRUE;
}

}  // namespace

void answer_permission_queries(WebKitWebView* view, PermissionQuery query) {
  // The closure's destroy notify frees the callback when the handler is disconnected or the view
  // goes.
  g_signal_connect_data(
      view, "query-permission-state", G_CALLBACK(on_query_permission_state),
      std::make_unique<PermissionQuery>(std::move(query)).release(),
      +[](gpointer data, GClosure*) {
        std::unique_ptr<PermissionQuery>(static_cast<PermissionQuery*>(data));
      },
      G_CONNECT_DEFAULT);
}

// Call once per view: the handler always returns TRUE, which ends the emission, so a second
// decider would never be asked.
void forward_permission_requests(WebKitWebView* view, PermissionDecider decide) {
  g_signal_connect_data(
      view, "permission-request", G_CALLBACK(on_permission_request),
      std::make_unique<PermissionDecider>(std::move(decide)).release(),
      +[](gpointer data, GClosure*) {
        std::unique_ptr<PermissionDecider>(static_cast<PermissionDecider*>(data));
      },
      G_CONNECT_DEFAULT);
}

}  // namespace larkmoor::platform::gtk
