// Web notifications a page shows through the engine's own Notification API, put on the desktop the way the
// application's other notifications are (same name, icon and desktop entry). A click on one fires the page's
// onclick and brings its window forward; the page's close() takes it off the desktop again, and when the
// desktop closes it the page hears of that too. Whether a page may show them at all is the engine's
// permission decision, made before this is reached. A web view shows at most a burst of 5, then one a second;
// the rest are closed unshown.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>

#include "platform/gtk/notifications.hpp"
#include "platform/platform.hpp"

namespace larkmoor::platform::gtk {

struct EngineNotificationSetup {
  std::function<GDBusConnection*()> bus;  // the session bus, or null when there is none
  DesktopNotification attribution;        // app_name, app_icon, desktop_entry; the rest is the page's
  std::function<void()> bring_forward;    // the web view's window
};

// `notifications` outlives the web view.
void show_engine_notifications(WebKitWebView* view, Notifications& notifications,
                               EngineNotificationSetup setup);

}  // namespace larkmoor::platform::gtk
