/*
 * Brings launch tokens from a starting process to GDK. A GtkApplication subtype adds the
 * activation token from the environment to the platform data of a launch, and launch_tokens_from
 * reads it back under the same key. launch_tokens_from_environment covers the process's own
 * launch. Either result can go to use_activation_token, which picks the token for the kind of
 * display and sets it there.
 */
#include "platform/gtk/activation.hpp"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

#include <string>

namespace larkmoor::platform::gtk {
namespace {

constexpr const char* kActivationTokenKey = "activation-token";
constexpr const char* kStartupIdKey = "desktop-startup-id";

std::optional<std::string> environment_value(const char* name) {
  const char* value = g_getenv(name);
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

// Takes the place of the parent's handler, so it calls that one first; otherwise the entries GTK
// adds itself would be missing. A token that is unset or not usable adds no entry at all.
void add_platform_data(GApplication* application, GVariantBuilder* builder) {
  const auto* parent = G_APPLICATION_CLASS(g_type_class_peek(GTK_TYPE_APPLICATION));
  parent->add_platform_data(application, builder);
  const auto token = environment_value("XDG_ACTIVATION_TOKEN");
  if (token && usable_activation_token(*token)) {
    g_variant_builder_add(builder, "{sv}", kActivationTokenKey, g_variant_new_string(token->c_str()));
  }
}

GType application_type() {
  // A type name can be registered only once in a process, so the static keeps the first result for
  // later calls.
  static const GType type = g_type_register_static_simple(
      GTK_TYPE_APPLICATION, "LarkmoorApplication", sizeof(GtkApplicationClass),
      +[](gpointer klass, gpointer) { G_APPLICATION_CLASS(klass)->add_platform_data = add_platform_data; },
      sizeof(GtkApplication), nullptr, G_TYPE_FLAG_NONE);
  return type;
}

}  // namespace

GtkApplication* new_application(const char* id, GApplicationFlags flags) {
  return GTK_APPLICATION(g_object_new(application_type(), "application-id", id, "flags", flags, nullptr));
}

LaunchTokens launch_tokens_from_environment() {
  // Positional: the activation token comes first, then the startup id. Swapped values would still
  // compile, as both have the same type.
  return {environment_value("XDG_ACTIVATION_TOKEN"), environment_value("DESKTOP_STARTUP_ID")};
}

LaunchTokens launch_tokens_from(GVariant* platform_data) {
  LaunchTokens tokens;
  if (platform_data == nullptr || !g_variant_is_of_type(platform_data, G_VARIANT_TYPE_VARDICT)) {
    return tokens;
  }
  // The "&s" format lends a pointer into platform_data instead of a copy, so nothing is freed
  // here.
  const gchar* value = nullptr;
  if (g_variant_lookup(platform_data, kActivationTokenKey, "&s", &value)) {
    tokens.activation_token = value;
  }
  if (g_variant_lookup(platform_data, kStartupIdKey, "&s", &value)) {
    tokens.startup_id = value;
  }
  return tokens;
}

void use_activation_token(const LaunchTokens& tokens) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) {
    return;
  }
  const bool wayland = GDK_IS_WAYLAND_DISPLAY(display);
  const auto token = activation_token_for(wayland, tokens);
  if (!token) {
    return;
  }
  if (wayland) {
    gdk_wayland_display_set_startup_notification_id(display, token->c_str());
  } else if (GDK_IS_X11_DISPLAY(display)) {
    gdk_x11_display_set_startup_notification_id(display, token->c_str());
  }
}

}  // namespace larkmoor::platform::gtk
