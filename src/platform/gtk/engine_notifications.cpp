#include "platform/gtk/engine_notifications.hpp"

#include <memory>
#include <utility>

#include "base/token_bucket.hpp"
#include "platform/gtk/gobject_ptr.hpp"

namespace larkmoor::platform::gtk {
namespace {

// A page may show a few at once, then about one a second: a flood from a page reaches the desktop as a
// trickle.
constexpr double kBurst = 5;
constexpr double kPerSecond = 1;

struct Context {
  Notifications& notifications;
  EngineNotificationSetup setup;
  TokenBucket allowance{kBurst, kPerSecond};
};

gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer data) {
  auto& context = *static_cast<Context*>(data);
  if (!context.allowance.take()) {
    // The engine has no way to tell the page a notification failed; closing it is the one answer it
    // passes on (the page's close event), and it lets the engine forget the notification at once.
    // Returning FALSE instead would let the engine's own handler show it.
    webkit_notification_close(notification);
    return TRUE;
  }
  DesktopNotification shown = context.setup.attribution;
  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  shown.title = title != nullptr ? title : "";
  shown.body = body != nullptr ? body : "";
  auto held = std::make_shared<GObjectPtr<WebKitNotification>>(retain(notification));
  const Notifications::Handle handle = context.notifications.show(
      context.setup.bus(), shown,
      [held, bring_forward = context.setup.bring_forward] {
        webkit_notification_clicked(held->get());
        bring_forward();
      },
      // Closed by the desktop: the page's onclose. Emits "closed", whose withdrawal then finds nothing.
      [held] { webkit_notification_close(held->get()); });
  // The page's close(), a newer notification with the same tag, or the page going away.
  struct Withdrawal {
    Notifications& notifications;
    Notifications::Handle handle;
  };
  g_signal_connect_data(
      notification, "closed", G_CALLBACK(+[](WebKitNotification*, gpointer withdrawal) {
        const auto& self = *static_cast<Withdrawal*>(withdrawal);
        self.notifications.withdraw(self.handle);
      }),
      std::make_unique<Withdrawal>(Withdrawal{context.notifications, handle}).release(),
      +[](gpointer withdrawal, GClosure*) {
        std::unique_ptr<Withdrawal>(static_cast<Withdrawal*>(withdrawal));
      },
      G_CONNECT_DEFAULT);
  return TRUE;
}

}  // namespace

void show_engine_notifications(WebKitWebView* view, Notifications& notifications,
                               EngineNotificationSetup setup) {
  g_signal_connect_data(
      view, "show-notification", G_CALLBACK(on_show_notification),
      std::make_unique<Context>(Context{notifications, std::move(setup)}).release(),
      +[](gpointer data, GClosure*) { std::unique_ptr<Context>(static_cast<Context*>(data)); },
      G_CONNECT_DEFAULT);
}

}  // namespace larkmoor::platform::gtk
