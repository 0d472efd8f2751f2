#include "platform/gtk/display_choice.hpp"

#include <gdk/gdk.h>
#include <gio/gio.h>

#include "platform/display_backend.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/portal_shortcuts.hpp"

namespace larkmoor::platform::gtk {
namespace {

// Long enough for a portal that D-Bus starts on demand, short enough that a hung bus delays the window only
// a little.
constexpr int kPortalTimeoutMs = 2000;

bool set_in_environment(const char* name) {
  const char* value = g_getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

bool portal_offers_global_shortcuts() {
  GError* raw_error = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  GErrorPtr error(raw_error);
  if (!bus) {
    return false;
  }
  raw_error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), kPortalBusName, kPortalObjectPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kGlobalShortcutsInterface, "version"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, kPortalTimeoutMs, nullptr, &raw_error);
  error.reset(raw_error);
  if (reply == nullptr) {
    return false;
  }
  g_variant_unref(reply);
  return true;
}

std::optional<bool> choose_display_backend() {
  const DisplaySession session{.user_named_backend = set_in_environment("GDK_BACKEND"),
                               .wayland_display = set_in_environment("WAYLAND_DISPLAY"),
                               .x11_display = set_in_environment("DISPLAY")};
  std::optional<bool> portal;
  const auto ask_portal = [&portal] {
    portal = portal_offers_global_shortcuts();
    return *portal;
  };
  switch (platform::choose_display_backend(session, ask_portal)) {
    case DisplayBackend::kUserChoice:
      break;
    case DisplayBackend::kWaylandFirst:
      gdk_set_allowed_backends("wayland,x11,*");
      break;
    case DisplayBackend::kX11First:
      gdk_set_allowed_backends("x11,*");
      break;
  }
  return portal;
}

}  // namespace larkmoor::platform::gtk
