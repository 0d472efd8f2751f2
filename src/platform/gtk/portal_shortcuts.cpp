#include "platform/gtk/portal_shortcuts.hpp"

#include <gio/gio.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/gtk/gobject_ptr.hpp"
#include "platform/portal_trigger.hpp"

namespace larkmoor::platform::gtk {
namespace {

struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using GVariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// One shortcut's session with the portal. It lives as long as the process, like the binding it holds.
struct Binding {
  GObjectPtr<GDBusConnection> bus;
  PortalShortcut shortcut;
  std::function<void(KeyState)> handler;
  std::string session_handle{};
  guint response_subscription = 0;
  bool down = false;  // between Activated and Deactivated
  int requests = 0;   // for handle tokens that differ within the process
};

// The object path the portal will answer a request on (org.freedesktop.portal.Request): it is known before
// the call, so the answer is listened for before it can come.
std::string request_path(GDBusConnection* bus, const std::string& token) {
  std::string sender = g_dbus_connection_get_unique_name(bus) + 1;  // without the leading ':'
  for (char& c : sender) {
    c = c == '.' ? '_' : c;
  }
  return std::string(kPortalObjectPath) + "/request/" + sender + "/" + token;
}

using ResponseStep = void (*)(Binding&, guint32 response, GVariant* results);

struct PendingRequest {
  Binding* binding;
  ResponseStep step;
};

// Subscribes to the Response of the next request and returns its handle token. The subscription names the
// portal as sender, so no other peer on the bus can answer in its place.
std::string await_response(Binding& binding, ResponseStep step) {
  const std::string token = "larkmoor" + std::to_string(++binding.requests);
  const std::string path = request_path(binding.bus.get(), token);
  binding.response_subscription = g_dbus_connection_signal_subscribe(
      binding.bus.get(), kPortalBusName, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      +[](GDBusConnection* bus, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
          gpointer data) {
        const auto* pending = static_cast<PendingRequest*>(data);
        Binding& target = *pending->binding;
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
          return;
        }
        guint32 response = 0;
        GVariant* raw_results = nullptr;
        g_variant_get(parameters, "(u@a{sv})", &response, &raw_results);
        const GVariantPtr results(raw_results);
        const ResponseStep next = pending->step;
        // One answer per request: the subscription (and with it `pending`) goes before the next step.
        g_dbus_connection_signal_unsubscribe(bus, target.response_subscription);
        target.response_subscription = 0;
        next(target, response, results.get());
      },
      std::make_unique<PendingRequest>(PendingRequest{&binding, step}).release(),
      +[](gpointer data) { std::unique_ptr<PendingRequest>(static_cast<PendingRequest*>(data)); });
  return token;
}

void call_portal(Binding& binding, const char* method, GVariant* parameters) {
  g_dbus_connection_call(
      binding.bus.get(), kPortalBusName, kPortalObjectPath, kGlobalShortcutsInterface, method, parameters,
      G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer name) {
        GError* raw_error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error);
        const GErrorPtr error(raw_error);
        if (reply == nullptr) {
          g_warning("the desktop portal refused %s: %s", static_cast<const char*>(name), error->message);
          return;
        }
        g_variant_unref(reply);
      },
      const_cast<char*>(method));
}

void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
               GVariant* parameters, gpointer data) {
  auto& binding = *static_cast<Binding*>(data);
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) {
    return;
  }
  const gchar* session = nullptr;
  const gchar* id = nullptr;
  g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, nullptr, nullptr);
  if (binding.session_handle != session || binding.shortcut.id != id) {
    return;
  }
  const bool activated = g_strcmp0(signal, "Activated") == 0;
  if (!activated && !binding.down) {
    return;  // a release without its press
  }
  // The portal sends one Activated per press; one that comes while the last press seems held means the
  // portal never said that press ended, and it is a press all the same.
  if (activated && binding.down) {
    binding.handler(KeyState::kReleased);
  }
  binding.down = activated;
  binding.handler(activated ? KeyState::kPressed : KeyState::kReleased);
}

void on_bound(Binding& binding, guint32 response, GVariant*) {
  if (response != 0) {
    g_warning("the desktop portal did not bind %s (response %u)", binding.shortcut.id.c_str(), response);
  }
}

void on_session(Binding& binding, guint32 response, GVariant* results) {
  const gchar* handle = nullptr;
  if (response != 0 || !g_variant_lookup(results, "session_handle", "&s", &handle) ||
      !g_variant_is_object_path(handle)) {
    g_warning("the desktop portal gave no shortcut session (response %u)", response);
    return;
  }
  binding.session_handle = handle;
  for (const char* signal : {"Activated", "Deactivated"}) {
    g_dbus_connection_signal_subscribe(binding.bus.get(), kPortalBusName, kGlobalShortcutsInterface, signal,
                                       kPortalObjectPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_signal,
                                       &binding, nullptr);
  }
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "description",
                        g_variant_new_string(binding.shortcut.description.c_str()));
  g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                        g_variant_new_string(binding.shortcut.trigger.c_str()));
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  g_variant_builder_add(&shortcuts, "(s@a{sv})", binding.shortcut.id.c_str(),
                        g_variant_builder_end(&properties));
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  const std::string token = await_response(binding, on_bound);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  call_portal(binding, "BindShortcuts",
              g_variant_new("(o@a(sa{sv})s@a{sv})", handle, g_variant_builder_end(&shortcuts), "",
                            g_variant_builder_end(&options)));
}

}  // namespace

Result<> bind_portal_shortcut(const HotKey& key, std::function<void(KeyState)> handler) {
  auto shortcut = portal_shortcut(key);
  if (!shortcut) {
    return fail(ErrorCode::kInvalidArgument, "no physical key named " + key.code);
  }
  GError* raw_error = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  const GErrorPtr error(raw_error);
  if (!bus) {
    return fail(ErrorCode::kUnavailable,
                std::string("no session bus for the shortcut portal: ") + error->message);
  }
  auto binding = std::make_unique<Binding>(Binding{std::move(bus), std::move(*shortcut), std::move(handler)});
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  const std::string token = await_response(*binding, on_session);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string("larkmoor"));
  call_portal(*binding, "CreateSession", g_variant_new("(@a{sv})", g_variant_builder_end(&options)));
  binding.release();  // lives with the process, as an X11 grab does
  return {};
}

}  // namespace larkmoor::platform::gtk
