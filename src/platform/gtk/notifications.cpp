#include "platform/gtk/notifications.hpp"

#include <gio/gio.h>

#include <charconv>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gtk/gobject_ptr.hpp"

namespace larkmoor::platform::gtk {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// The action a server invokes when the notification itself is clicked.
constexpr const char* kDefaultAction = "default";
// The actions of the notification's buttons: this and the button's index.
constexpr std::string_view kButtonAction = "button-";

// The index of the button that `action` names, if it names one of `count`.
std::optional<std::size_t> button_of(std::string_view action, std::size_t count) {
  if (!action.starts_with(kButtonAction)) {
    return std::nullopt;
  }
  const std::string_view digits = action.substr(kButtonAction.size());
  std::size_t index = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty() || index >= count) {
    return std::nullopt;
  }
  return index;
}

// Valid UTF-8 (D-Bus takes nothing else) of at most `limit` bytes, cut at a character's boundary.
std::string bounded_text(const std::string& text, std::size_t limit) {
  const GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  std::string bounded(valid.get());
  if (bounded.size() > limit) {
    const gchar* end = g_utf8_find_prev_char(bounded.data(), bounded.data() + limit + 1);
    bounded.resize(end != nullptr ? static_cast<std::size_t>(end - bounded.data()) : 0);
  }
  return bounded;
}

// A server that takes markup in bodies would read a page's "<img src=…>" or "&" as its own: such a body
// is escaped to stay the text it was.
GVariant* notify_arguments(const DesktopNotification& notification, bool escape_body) {
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", kDefaultAction);
  g_variant_builder_add(&actions, "s", "Open");
  for (std::size_t index = 0; index < notification.buttons.size(); ++index) {
    const std::string key = std::string(kButtonAction) + std::to_string(index);
    g_variant_builder_add(&actions, "s", key.c_str());
    g_variant_builder_add(&actions, "s", bounded_text(notification.buttons[index].label, 256).c_str());
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string(notification.desktop_entry.c_str()));
  if (notification.sound_name) {
    g_variant_builder_add(&hints, "{sv}", "sound-name",
                          g_variant_new_string(bounded_text(*notification.sound_name, 256).c_str()));
  }
  const std::string title = bounded_text(notification.title, Notifications::kMaxTitleBytes);
  std::string body = bounded_text(notification.body, Notifications::kMaxBodyBytes);
  if (escape_body) {
    const GCharPtr escaped(g_markup_escape_text(body.c_str(), static_cast<gssize>(body.size())));
    body = escaped.get();
  }
  // replaces_id 0 (a new notification); expire_timeout -1 (the server's default).
  return g_variant_new("(susssasa{sv}i)", notification.app_name.c_str(), 0U, notification.app_icon.c_str(),
                       title.c_str(), body.c_str(), &actions, &hints, -1);
}

void close_on_server(GDBusConnection* bus, guint32 id) {
  g_dbus_connection_call(bus, kService, kPath, kInterface, "CloseNotification", g_variant_new("(u)", id),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, Notifications::kCallTimeoutMs, nullptr, nullptr,
                         nullptr);
}

}  // namespace

// What a shown notification leaves behind until the server says it was clicked or closed, or the shell
// withdraws it. Shared with pending calls, which may answer after the platform has gone.
struct Notifications::State {
  struct Shown {
    guint32 server_id = 0;  // 0 until the server has answered Notify
    bool withdrawn = false;
    std::function<void()> on_activated;
    std::function<void()> on_closed;
    std::vector<std::function<void()>> on_buttons;
  };

  GDBusConnection* bus = nullptr;  // the one subscribed to
  guint subscription = 0;
  // Whether the server takes markup in bodies, asked once before the first Notify; notifications shown
  // meanwhile wait for the answer.
  enum class Capabilities { kUnknown, kAsking, kKnown };
  Capabilities capabilities = Capabilities::kUnknown;
  bool escape_body = true;
  std::vector<std::pair<Handle, DesktopNotification>> waiting;
  Handle next_handle = 1;
  std::map<Handle, Shown> shown;
  std::map<guint32, Handle> by_server_id;

  void forget(std::map<Handle, Shown>::iterator entry) {
    by_server_id.erase(entry->second.server_id);
    shown.erase(entry);
  }

  // The server's answer to Notify, or a failed call (id 0).
  void delivered(Handle handle, guint32 server_id) {
    const auto entry = shown.find(handle);
    if (entry == shown.end()) {
      return;
    }
    if (server_id == 0 || entry->second.withdrawn) {
      if (server_id != 0) {
        close_on_server(bus, server_id);
      }
      shown.erase(entry);
      return;
    }
    entry->second.server_id = server_id;
    by_server_id.insert_or_assign(server_id, handle);
  }

  void on_signal(const gchar* name, GVariant* parameters) {
    guint32 id = 0;
    const gchar* action = nullptr;
    const bool invoked =
        g_strcmp0(name, "ActionInvoked") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"));
    const bool closed = g_strcmp0(name, "NotificationClosed") == 0 &&
                        g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"));
    if (invoked) {
      g_variant_get(parameters, "(u&s)", &id, &action);
    } else if (closed) {
      guint32 reason = 0;
      g_variant_get(parameters, "(uu)", &id, &reason);
    } else {
      return;
    }
    const auto handle = by_server_id.find(id);
    if (handle == by_server_id.end()) {
      return;  // not one of ours
    }
    const auto entry = shown.find(handle->second);
    std::function<void()> act;
    if (!invoked) {
      act = std::move(entry->second.on_closed);
    } else if (g_strcmp0(action, kDefaultAction) == 0) {
      act = std::move(entry->second.on_activated);
    } else if (const auto button = button_of(action, entry->second.on_buttons.size())) {
      act = std::move(entry->second.on_buttons[*button]);
    } else {
      return;  // an action we never offered
    }
    forget(entry);
    if (act) {
      act();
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

namespace {

void send_notify(GDBusConnection* bus, const std::shared_ptr<Notifications::State>& state,
                 Notifications::Handle handle, const DesktopNotification& notification);

}  // namespace

Notifications::Handle Notifications::show(GDBusConnection* bus, const DesktopNotification& notification,
                                          std::function<void()> on_activated,
                                          std::function<void()> on_closed) {
  if (bus == nullptr) {
    return 0;
  }
  subscribe(bus);
  State& state = *state_;
  const Handle handle = state.next_handle++;
  std::vector<std::function<void()>> on_buttons;
  for (const DesktopNotification::Button& button : notification.buttons) {
    on_buttons.push_back(button.on_pressed);
  }
  state.shown.emplace(
      handle, State::Shown{0, false, std::move(on_activated), std::move(on_closed), std::move(on_buttons)});
  if (state.capabilities == State::Capabilities::kKnown) {
    send_notify(bus, state_, handle, notification);
    return handle;
  }
  state.waiting.emplace_back(handle, notification);
  if (state.capabilities == State::Capabilities::kUnknown) {
    state.capabilities = State::Capabilities::kAsking;
    g_dbus_connection_call(
        bus, kService, kPath, kInterface, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          const std::unique_ptr<std::weak_ptr<State>> weak(static_cast<std::weak_ptr<State>*>(data));
          GError* raw_error = nullptr;
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error);
          const GErrorPtr error(raw_error);
          const auto locked = weak->lock();
          if (!locked) {
            if (reply != nullptr) {
              g_variant_unref(reply);
            }
            return;
          }
          // A server that does not say is taken to read markup: escaped text shows as entities at worst.
          bool markup = reply == nullptr;
          if (reply != nullptr) {
            GVariantIter* capabilities = nullptr;
            const gchar* capability = nullptr;
            g_variant_get(reply, "(as)", &capabilities);
            while (g_variant_iter_loop(capabilities, "&s", &capability)) {
              markup = markup || g_strcmp0(capability, "body-markup") == 0;
            }
            g_variant_iter_free(capabilities);
            g_variant_unref(reply);
          }
          locked->escape_body = markup;
          locked->capabilities = State::Capabilities::kKnown;
          for (const auto& [waiting, shown] : std::exchange(locked->waiting, {})) {
            send_notify(locked->bus, locked, waiting, shown);
          }
        },
        std::make_unique<std::weak_ptr<State>>(state_).release());
  }
  return handle;
}

namespace {

void send_notify(GDBusConnection* bus, const std::shared_ptr<Notifications::State>& state,
                 Notifications::Handle handle, const DesktopNotification& notification) {
  struct Pending {
    std::weak_ptr<Notifications::State> state;
    Notifications::Handle handle;
  };
  g_dbus_connection_call(
      bus, kService, kPath, kInterface, "Notify", notify_arguments(notification, state->escape_body),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, Notifications::kCallTimeoutMs, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<Pending> call(static_cast<Pending*>(data));
        GError* raw_error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error);
        const GErrorPtr error(raw_error);
        guint32 id = 0;
        if (reply != nullptr) {
          g_variant_get(reply, "(u)", &id);
          g_variant_unref(reply);
        }
        // Nobody left to tell, or a failed delivery: best effort, nothing to report.
        if (const auto locked = call->state.lock()) {
          locked->delivered(call->handle, id);
        }
      },
      std::make_unique<Pending>(Pending{state, handle}).release());
}

}  // namespace

void Notifications::withdraw(Handle handle) {
  const auto entry = state_->shown.find(handle);
  if (entry == state_->shown.end()) {
    return;
  }
  if (entry->second.server_id == 0) {
    entry->second.withdrawn = true;  // closed on the server as soon as it answers
    return;
  }
  close_on_server(state_->bus, entry->second.server_id);
  state_->forget(entry);
}

}  // namespace larkmoor::platform::gtk
