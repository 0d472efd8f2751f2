#include "platform/gtk/notifications.hpp"

#include <gio/gio.h>

#include <map>
#include <utility>

#include "platform/gtk/gobject_ptr.hpp"

namespace larkmoor::platform::gtk {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// The action a server invokes when the notification itself is clicked.
constexpr const char* kDefaultAction = "default";

GVariant* notify_arguments(const DesktopNotification& notification) {
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", kDefaultAction);
  g_variant_builder_add(&actions, "s", "Open");
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string(notification.desktop_entry.c_str()));
  if (notification.sound_name) {
    g_variant_builder_add(&hints, "{sv}", "sound-name",
                          g_variant_new_string(notification.sound_name->c_str()));
  }
  // replaces_id 0 (a new notification); expire_timeout -1 (the server's default).
  return g_variant_new("(susssasa{sv}i)", notification.app_name.c_str(), 0U, notification.app_icon.c_str(),
                       notification.title.c_str(), notification.body.c_str(), &actions, &hints, -1);
}

}  // namespace

// What a delivered notification leaves behind: its activation, until the server says it was clicked or
// closed. Shared with pending calls, which may answer after the platform has gone.
struct Notifications::State {
  GDBusConnection* bus = nullptr;  // the one subscribed to
  guint subscription = 0;
  std::map<guint32, std::function<void()>> activations;  // by the id the server gave

  void on_signal(const gchar* name, GVariant* parameters) {
    if (g_strcmp0(name, "ActionInvoked") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
      guint32 id = 0;
      const gchar* action = nullptr;
      g_variant_get(parameters, "(u&s)", &id, &action);
      const auto found = activations.find(id);
      if (found == activations.end() || g_strcmp0(action, kDefaultAction) != 0) {
        return;  // not one of ours, or not a click on it
      }
      auto activate = std::move(found->second);
      activations.erase(found);
      activate();
    } else if (g_strcmp0(name, "NotificationClosed") == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
      guint32 id = 0;
      guint32 reason = 0;
      g_variant_get(parameters, "(uu)", &id, &reason);
      activations.erase(id);
    }
  }
};

Notifications::Notifications() : state_(std::make_shared<State>()) {}

Notifications::~Notifications() {
  if (state_->subscription != 0) {
    g_dbus_connection_signal_unsubscribe(state_->bus, state_->subscription);
    g_object_unref(state_->bus);
  }
}

void Notifications::subscribe(GDBusConnection* bus) {
  if (state_->subscription != 0) {
    return;
  }
  state_->bus = static_cast<GDBusConnection*>(g_object_ref(bus));
  // The bus delivers only signals sent by the owner of the service's name; ids then pick out ours. A signal
  // already queued when the subscription ends may still arrive, hence the weak reference.
  state_->subscription = g_dbus_connection_signal_subscribe(
      bus, kService, kInterface, nullptr, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GVariant* parameters,
          gpointer data) {
        if (const auto state = static_cast<std::weak_ptr<State>*>(data)->lock()) {
          state->on_signal(name, parameters);
        }
      },
      std::make_unique<std::weak_ptr<State>>(state_).release(),
      +[](gpointer data) {
        std::unique_ptr<std::weak_ptr<State>>(static_cast<std::weak_ptr<State>*>(data));
      });
}

void Notifications::show(GDBusConnection* bus, const DesktopNotification& notification,
                         std::function<void()> on_activated) {
  if (bus == nullptr) {
    return;
  }
  subscribe(bus);
  struct Pending {
    std::weak_ptr<State> state;
    std::function<void()> on_activated;
  };
  auto pending = std::make_unique<Pending>(Pending{state_, std::move(on_activated)});
  g_dbus_connection_call(
      bus, kService, kPath, kInterface, "Notify", notify_arguments(notification), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<Pending> call(static_cast<Pending*>(data));
        GError* raw_error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error);
        const GErrorPtr error(raw_error);
        const auto state = call->state.lock();
        if (reply == nullptr || !state) {
          if (reply != nullptr) {
            g_variant_unref(reply);
          }
          return;  // nobody to tell: delivery is best effort
        }
        guint32 id = 0;
        g_variant_get(reply, "(u)", &id);
        g_variant_unref(reply);
        state->activations.insert_or_assign(id, std::move(call->on_activated));
      },
      pending.release());
}

}  // namespace larkmoor::platform::gtk
