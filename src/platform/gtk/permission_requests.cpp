#include "platform/gtk/permission_requests.hpp"

#include <memory>
#include <utility>

#include "platform/gtk/gobject_ptr.hpp"

namespace larkmoor::platform::gtk {
namespace {

std::vector<PagePermission> asked_for(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    std::vector<PagePermission> devices;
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

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
  const auto& decide = *static_cast<PermissionDecider*>(data);
  // The request lives until it is answered, however late that is.
  auto held = std::make_shared<GObjectPtr<WebKitPermissionRequest>>(retain(request));
  decide(asked_for(request), [held](bool allowed) {
    if (!*held) {
      return;
    }
    if (allowed) {
      webkit_permission_request_allow(held->get());
    } else {
      webkit_permission_request_deny(held->get());
    }
    held->reset();
  });
  return TRUE;
}

}  // namespace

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
