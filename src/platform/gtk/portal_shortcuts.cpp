#include "platform/gtk/portal_shortcuts.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/activation.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/portal_trigger.hpp"

namespace larkmoor::platform::gtk {
namespace {

constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
// A desktop lists a handful of shortcuts per application; a longer list is not read to the end.
constexpr gsize kMaxListedShortcuts = 256;

struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using GVariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// One shortcut's session with the portal. It lives as long as the process, like the binding it holds; when
// the portal ends the session, the shortcut is off until the next launch, which asks again.
struct Binding {
  GObjectPtr<GDBusConnection> bus;
  PortalShortcut shortcut;
  std::function<void(KeyState)> handler;
  std::string session_handle{};
  guint response_subscription = 0;
  std::vector<guint> session_subscriptions{};
  bool down = false;     // between Activated and Deactivated
  bool removed = false;  // the desktop's list of the session's shortcuts no longer has it
  int requests = 0;      // for handle tokens that differ within the process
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
      binding.bus.get(), kPortalBusName, kRequestInterface, "Response", path.c_str(), nullptr,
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

// Options of a request: its handle token, so that its answer is listened for before it is asked, and the
// token of the session it makes, if it makes one.
GVariant* request_options(Binding& binding, ResponseStep step, const char* session_token = nullptr) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  const std::string token = await_response(binding, step);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  if (session_token != nullptr) {
    g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(session_token));
  }
  return g_variant_builder_end(&options);
}

// Whether a list of shortcuts (a(sa{sv}), as ListShortcuts, BindShortcuts and ShortcutsChanged give it)
// has the binding's.
bool lists_shortcut(GVariant* shortcuts, const std::string& id) {
  if (shortcuts == nullptr || !g_variant_is_of_type(shortcuts, G_VARIANT_TYPE("a(sa{sv})"))) {
    return false;
  }
  const gsize count = std::min(g_variant_n_children(shortcuts), kMaxListedShortcuts);
  for (gsize i = 0; i < count; ++i) {
    const gchar* listed = nullptr;
    g_variant_get_child(shortcuts, i, "(&s@a{sv})", &listed, nullptr);
    if (id == listed) {
      return true;
    }
  }
  return false;
}

bool results_list_shortcut(GVariant* results, const std::string& id) {
  GVariant* raw = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
  const GVariantPtr shortcuts(raw);
  return lists_shortcut(shortcuts.get(), id);
}

bool ours(const Binding& binding, const gchar* session) {
  return !binding.session_handle.empty() && binding.session_handle == session;
}

void on_key_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                   GVariant* parameters, gpointer data) {
  auto& binding = *static_cast<Binding*>(data);
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) {
    return;
  }
  const gchar* session = nullptr;
  const gchar* id = nullptr;
  GVariant* raw_options = nullptr;
  g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, nullptr, &raw_options);
  const GVariantPtr options(raw_options);
  if (!ours(binding, session) || binding.shortcut.id != id) {
    return;
  }
  const bool activated = g_strcmp0(signal, "Activated") == 0;
  if (!activated && !binding.down) {
    return;  // a release without its press
  }
  if (activated) {
    // The desktop's permission to raise a window for this press, where it gives one.
    const gchar* token = nullptr;
    if (g_variant_lookup(options.get(), "activation_token", "&s", &token)) {
      use_activation_token(LaunchTokens{token, std::nullopt});
    }
  }
  // The portal sends one Activated per press; one that comes while the last press seems held means the
  // portal never said that press ended, and it is a press all the same.
  if (activated && binding.down) {
    binding.handler(KeyState::kReleased);
  }
  binding.down = activated;
  binding.handler(activated ? KeyState::kPressed : KeyState::kReleased);
}

// The user changed the session's shortcuts in the desktop's settings. A changed trigger needs nothing of
// ours; a shortcut taken away stays away, so that Super+K is the user's to give to something else.
void on_shortcuts_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer data) {
  auto& binding = *static_cast<Binding*>(data);
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oa(sa{sv}))"))) {
    return;
  }
  const gchar* session = nullptr;
  GVariant* raw_shortcuts = nullptr;
  g_variant_get(parameters, "(&o@a(sa{sv}))", &session, &raw_shortcuts);
  const GVariantPtr shortcuts(raw_shortcuts);
  if (!ours(binding, session)) {
    return;
  }
  const bool removed = !lists_shortcut(shortcuts.get(), binding.shortcut.id);
  if (removed && !binding.removed) {
    g_message(
        "the desktop took away the shortcut \"%s\"; it can be given a key again in the desktop's settings",
        binding.shortcut.description.c_str());
  }
  binding.removed = removed;
  binding.down = binding.down && !removed;
}

void on_session_closed(GDBusConnection* bus, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant*, gpointer data) {
  auto& binding = *static_cast<Binding*>(data);
  g_message("the desktop portal ended the shortcut session; \"%s\" is off until Larkmoor starts again",
            binding.shortcut.description.c_str());
  binding.session_handle.clear();
  binding.down = false;
  for (const guint subscription : binding.session_subscriptions) {
    g_dbus_connection_signal_unsubscribe(bus, subscription);
  }
  binding.session_subscriptions.clear();
}

void on_bound(Binding& binding, guint32 response, GVariant* results) {
  if (response != 0 || !results_list_shortcut(results, binding.shortcut.id)) {
    g_warning("the desktop portal did not bind the shortcut \"%s\" (response %u)",
              binding.shortcut.description.c_str(), response);
  }
}

void bind(Binding& binding) {
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&properties, "{sv}", "description",
                        g_variant_new_string(binding.shortcut.description.c_str()));
  g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                        g_variant_new_string(binding.shortcut.trigger.c_str()));
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  g_variant_builder_add(&shortcuts, "(s@a{sv})", binding.shortcut.id.c_str(),
                        g_variant_builder_end(&properties));
  GVariant* options = request_options(binding, on_bound);
  call_portal(binding, "BindShortcuts",
              g_variant_new("(o@a(sa{sv})s@a{sv})", binding.session_handle.c_str(),
                            g_variant_builder_end(&shortcuts), "", options));
}

// A shortcut the desktop already has for the shell, from an earlier launch, is left as the user last set
// it: binding it again would put the preferred trigger back over the user's choice.
void on_listed(Binding& binding, guint32 response, GVariant* results) {
  if (response == 0 && results_list_shortcut(results, binding.shortcut.id)) {
    return;
  }
  bind(binding);
}

void subscribe(Binding& binding, const char* interface, const char* signal, const char* path,
               GDBusSignalCallback callback) {
  binding.session_subscriptions.push_back(
      g_dbus_connection_signal_subscribe(binding.bus.get(), kPortalBusName, interface, signal, path, nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, callback, &binding, nullptr));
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
    subscribe(binding, kGlobalShortcutsInterface, signal, kPortalObjectPath, on_key_signal);
  }
  subscribe(binding, kGlobalShortcutsInterface, "ShortcutsChanged", kPortalObjectPath, on_shortcuts_changed);
  subscribe(binding, kSessionInterface, "Closed", handle, on_session_closed);
  GVariant* options = request_options(binding, on_listed);
  call_portal(binding, "ListShortcuts", g_variant_new("(o@a{sv})", handle, options));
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
  GVariant* options = request_options(*binding, on_session, "larkmoor");
  call_portal(*binding, "CreateSession", g_variant_new("(@a{sv})", options));
  binding.release();  // lives with the process, as an X11 grab does
  return {};
}

}  // namespace larkmoor::platform::gtk
