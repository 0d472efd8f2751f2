/*
 * Settles which windowing systems GDK may try, and in what order, from the environment and, if
 * needed, the session bus. The decision itself is made by the platform-neutral chooser, which gets
 * the environment's facts and a callback that does the slow bus work only when called. The
 * callback also records the portal's answer for the caller. All of this has to run before GDK
 * opens a display, since the allowed list has no effect on one already open.
 */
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

// A variable that is set but empty counts as unset.
bool set_in_environment(const char* name) {
  const char* value = g_getenv(name);
  return value != nullptr && *value != '\0';
}

GObjectPtr<GDBusConnection> session_bus() {
  GError* raw_error = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  const GErrorPtr error(raw_error);
  return bus;
}

// A bus call of the session's own daemon, which answers at once.
bool name_has_owner(GDBusConnection* bus, const char* name) {
  GError* raw_error = nullptr;
  // A failed or timed-out call reads as "not owned", so the caller goes on as a first launch
  // would.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, kPortalTimeoutMs, nullptr,
      &raw_error);
  const GErrorPtr error(raw_error);
  if (reply == nullptr) {
    return false;
  }
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned != FALSE;
}

}  // namespace

bool portal_offers_global_shortcuts() {
  const auto bus = session_bus();
  if (!bus) {
    return false;
  }
  GError* raw_error = nullptr;
  // Only the success of the read matters: a portal without the interface replies with an error,
  // and the version itself is dropped unread. Blocks for at most kPortalTimeoutMs.
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), kPortalBusName, kPortalObjectPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kGlobalShortcutsInterface, "version"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, kPortalTimeoutMs, nullptr, &raw_error);
  const GErrorPtr error(raw_error);
  if (reply == nullptr) {
    return false;
  }
  g_variant_unref(reply);
  return true;
}

std::optional<bool> choose_display_backend(const char* application_id) {
  const DisplaySession session{.user_named_backend = set_in_environment("GDK_BACKEND"),
                               .wayland_display = set_in_environment("WAYLAND_DISPLAY"),
                               .x11_display = set_in_environment("DISPLAY")};
  // Stays empty unless the callback gets as far as the portal, which keeps "not asked" apart from
  // "asked, and no".
  std::optional<bool> portal;
  const auto ask_portal = [&portal, application_id] {
    const auto bus = session_bus();
    if (!bus || name_has_owner(bus.get(), application_id)) {
      return false;  // no bus, so no portal; or a later launch, which opens no display
    }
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
