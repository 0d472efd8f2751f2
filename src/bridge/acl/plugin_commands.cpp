/*
 * Keeps, as constant tables, the command names of each plugin and the permission identifiers of
 * its default set, and hands them out as one read-only list. A plugin's two arrays sit side by
 * side, and kPlugins at the end ties them to the plugin's key. The link between them is spelling
 * alone: command set_icon goes with identifier allow-set-icon, underscores turned into dashes, and
 * nothing here checks that the two agree. The data is built at compile time, so callers need no
 * set-up call and can read it from any thread.
 */
#include "bridge/acl/plugin_commands.hpp"

#include <array>

namespace larkmoor::acl {
namespace {

using Names = std::string_view;

// The set of "core" is made of other plugins' sets instead of allow- identifiers. expand() in
// resolve.cpp splits each member at its last colon, so "core:path:default" is read as "default" of
// plugin "core:path". Each of the nine "core:" rows in kPlugins has its member here. A new "core:"
// plugin stays outside this set until it is added by hand, and a member that the catalogue does
// not hold makes the whole expansion fail.
constexpr Names kCoreDefault[] = {"core:path:default",      "core:event:default", "core:window:default",
                                  "core:webview:default",   "core:app:default",   "core:image:default",
                                  "core:resources:default", "core:menu:default",  "core:tray:default"};

// Command names are bare, without their plugin. The resolver puts command_prefix() of the plugin
// key in front of a command before it records a grant, so a name has to be unique only within its
// own array: register_listener stands both here and in kNotification.
constexpr Names kApp[] = {"app_hide",
                          "app_show",
                          "bundle_type",
                          "default_window_icon",
                          "fetch_data_store_identifiers",
                          "identifier",
                          "name",
                          "register_listener",
                          "remove_data_store",
                          "remove_listener",
                          "set_app_theme",
                          "set_dock_visibility",
                          "supports_multiple_windows",
                          "shell_version",
                          "version"};
// Covers eight of the fifteen commands. app_hide, app_show, set_app_theme, set_dock_visibility,
// default_window_icon and the two data store commands are left out, so the default set alone does
// not bring them in; a capability has to name their permissions itself.
constexpr Names kAppDefault[] = {"allow-version",         "allow-name",
                                 "allow-shell-version",   "allow-identifier",
                                 "allow-bundle-type",     "allow-register-listener",
                                 "allow-remove-listener", "allow-supports-multiple-windows"};

constexpr Names kEvent[] = {"emit", "emit_to", "listen", "unlisten"};
// Covers all four commands, so naming this set, or the "core" set that includes it, is enough for
// the whole plugin.
constexpr Names kEventDefault[] = {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"};

// "new" is also a command of kMenu and kTray; the plugin key is what keeps the three apart.
constexpr Names kImage[] = {"from_bytes", "from_path", "new", "rgba", "size"};
// Lists all five commands. A command added to kImage does not join the default set by itself; its
// identifier has to be written here as well.
constexpr Names kImageDefault[] = {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba",
                                   "allow-size"};

// The strings are matched as text once they reach the resolver's tables, so a renamed command also
// needs its allow- identifier renamed in kMenuDefault, and pages must send the new name.
constexpr Names kMenu[] = {"new",
                           "append",
                           "prepend",
                           "insert",
                           "remove",
                           "remove_at",
                           "items",
                           "get",
                           "popup",
                           "create_default",
                           "set_as_app_menu",
                           "set_as_window_menu",
                           "text",
                           "set_text",
                           "is_enabled",
                           "set_enabled",
                           "set_accelerator",
                           "set_as_windows_menu_for_nsapp",
                           "set_as_help_menu_for_nsapp",
                           "is_checked",
                           "set_checked",
                           "set_icon"};
// Follows kMenu entry for entry, all twenty-two in the same order. Keeping the two in step makes a
// missing or misspelt identifier show up when they are read side by side.
constexpr Names kMenuDefault[] = {"allow-new",
                                  "allow-append",
                                  "allow-prepend",
                                  "allow-insert",
                                  "allow-remove",
                                  "allow-remove-at",
                                  "allow-items",
                                  "allow-get",
                                  "allow-popup",
                                  "allow-create-default",
                                  "allow-set-as-app-menu",
                                  "allow-set-as-window-menu",
                                  "allow-text",
                                  "allow-set-text",
                                  "allow-is-enabled",
                                  "allow-set-enabled",
                                  "allow-set-accelerator",
                                  "allow-set-as-windows-menu-for-nsapp",
                                  "allow-set-as-help-menu-for-nsapp",
                                  "allow-is-checked",
                                  "allow-set-checked",
                                  "allow-set-icon"};

// resolve and resolve_directory are separate commands with separate identifiers; neither name
// stands for the other, since the names are compared whole and not by prefix.
constexpr Names kPath[] = {"basename", "dirname",   "extname", "is_absolute",
                           "join",     "normalize", "resolve", "resolve_directory"};
// Covers all eight commands, though in another order than kPath. Lookup goes by identifier, so the
// orders need not match; the order here only decides the order in which expand() appends the
// permissions.
constexpr Names kPathDefault[] = {
    "allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
    "allow-dirname",           "allow-extname", "allow-basename",  "allow-is-absolute"};

// Stays an array even with one entry, because the span in PluginCommands is formed from an array
// and takes its length from it.
constexpr Names kResources[] = {"close"};
constexpr Names kResourcesDefault[] = {"allow-close"};

// set_icon, set_icon_as_template and set_icon_with_as_template are three distinct commands, so
// each one needs its own identifier in a permission set.
constexpr Names kTray[] = {"new",
                           "get_by_id",
                           "remove_by_id",
                           "set_icon",
                           "set_menu",
                           "set_tooltip",
                           "set_title",
                           "set_visible",
                           "set_temp_dir_path",
                           "set_icon_as_template",
                           "set_icon_with_as_template",
                           "set_show_menu_on_left_click"};
// Covers all twelve commands in the order of kTray. Every underscore becomes a dash, also inside
// longer names: set_show_menu_on_left_click gives allow-set-show-menu-on-left-click.
constexpr Names kTrayDefault[] = {"allow-new",
                                  "allow-get-by-id",
                                  "allow-remove-by-id",
                                  "allow-set-icon",
                                  "allow-set-menu",
                                  "allow-set-tooltip",
                                  "allow-set-title",
                                  "allow-set-visible",
                                  "allow-set-temp-dir-path",
                                  "allow-set-icon-as-template",
                                  "allow-set-icon-with-as-template",
                                  "allow-set-show-menu-on-left-click"};

// Reading and changing are separate entries here: webview_position and webview_size are in the
// default set, while set_webview_position and set_webview_size are not.
constexpr Names kWebview[] = {"clear_all_browsing_data",
                              "create_webview",
                              "create_webview_window",
                              "get_all_webviews",
                              "internal_toggle_devtools",
                              "print",
                              "reparent",
                              "set_webview_auto_resize",
                              "set_webview_background_color",
                              "set_webview_focus",
                              "set_webview_position",
                              "set_webview_size",
                              "set_webview_zoom",
                              "webview_close",
                              "webview_hide",
                              "webview_position",
                              "webview_show",
                              "webview_size"};
// Covers four of the eighteen commands: three queries and internal_toggle_devtools. Commands that
// create, close, move, resize or show a web view need a permission named by the capability itself.
constexpr Names kWebviewDefault[] = {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
                                     "allow-internal-toggle-devtools"};

// Some names differ only by a prefix, such as toggle_maximize and internal_toggle_maximize, or
// is_enabled and set_enabled. Check the exact spelling when moving one into the default set,
// because such pairs are treated differently there.
constexpr Names kWindow[] = {"activity_name",
                             "available_monitors",
                             "center",
                             "close",
                             "create",
                             "current_monitor",
                             "cursor_position",
                             "destroy",
                             "get_all_windows",
                             "hide",
                             "inner_position",
                             "inner_size",
                             "internal_toggle_maximize",
                             "is_always_on_top",
                             "is_closable",
                             "is_decorated",
                             "is_enabled",
                             "is_focused",
                             "is_fullscreen",
                             "is_maximizable",
                             "is_maximized",
                             "is_minimizable",
                             "is_minimized",
                             "is_resizable",
                             "is_visible",
                             "maximize",
                             "minimize",
                             "monitor_from_point",
                             "outer_position",
                             "outer_size",
                             "primary_monitor",
                             "request_user_attention",
                             "scale_factor",
                             "scene_identifier",
                             "set_always_on_bottom",
                             "set_always_on_top",
                             "set_background_color",
                             "set_badge_count",
                             "set_badge_label",
                             "set_closable",
                             "set_content_protected",
                             "set_cursor_grab",
                             "set_cursor_icon",
                             "set_cursor_position",
                             "set_cursor_visible",
                             "set_decorations",
                             "set_effects",
                             "set_enabled",
                             "set_focus",
                             "set_focusable",
                             "set_fullscreen",
                             "set_icon",
                             "set_ignore_cursor_events",
                             "set_max_size",
                             "set_maximizable",
                             "set_min_size",
                             "set_minimizable",
                             "set_overlay_icon",
                             "set_position",
                             "set_progress_bar",
                             "set_resizable",
                             "set_shadow",
                             "set_simple_fullscreen",
                             "set_size",
                             "set_size_constraints",
                             "set_skip_taskbar",
                             "set_theme",
                             "set_title",
                             "set_title_bar_style",
                             "set_visible_on_all_workspaces",
                             "show",
                             "start_dragging",
                             "start_resize_dragging",
                             "theme",
                             "title",
                             "toggle_maximize",
                             "unmaximize",
                             "unminimize"};
// Holds the twenty-seven queries of kWindow plus internal_toggle_maximize, the one entry that acts
// on a window. The plain toggle_maximize is absent, as are close, create, destroy, show, hide and
// every set_ command. A new query has to be added to both arrays to be covered by default.
constexpr Names kWindowDefault[] = {"allow-get-all-windows",    "allow-scale-factor",
                                    "allow-inner-position",     "allow-outer-position",
                                    "allow-inner-size",         "allow-outer-size",
                                    "allow-is-fullscreen",      "allow-is-minimized",
                                    "allow-is-maximized",       "allow-is-focused",
                                    "allow-is-decorated",       "allow-is-resizable",
                                    "allow-is-maximizable",     "allow-is-minimizable",
                                    "allow-is-closable",        "allow-is-visible",
                                    "allow-is-enabled",         "allow-title",
                                    "allow-current-monitor",    "allow-primary-monitor",
                                    "allow-monitor-from-point", "allow-available-monitors",
                                    "allow-cursor-position",    "allow-theme",
                                    "allow-is-always-on-top",   "allow-activity-name",
                                    "allow-scene-identifier",   "allow-internal-toggle-maximize"};

// is_registered, register and unregister occur in kGlobalShortcut too, so a permission for one of
// them means nothing without its plugin key.
constexpr Names kDeepLink[] = {"get_current", "is_registered", "register", "unregister"};
// Only reading the current value is in the set; is_registered, register and unregister have to be
// granted by name.
constexpr Names kDeepLinkDefault[] = {"allow-get-current"};

// Has no companion default array. Its row in kPlugins passes an empty span, so each shortcut
// permission has to be named one by one.
constexpr Names kGlobalShortcut[] = {"is_registered", "register", "register_all", "unregister",
                                     "unregister_all"};

// register_listener and show also appear in other plugins' arrays, kApp and kWindow; the entries
// are unrelated and are told apart by key.
constexpr Names kNotification[] = {"is_permission_granted",
                                   "request_permission",
                                   "notify",
                                   "register_action_types",
                                   "register_listener",
                                   "cancel",
                                   "get_pending",
                                   "remove_active",
                                   "get_active",
                                   "check_permissions",
                                   "show",
                                   "batch",
                                   "list_channels",
                                   "delete_channel",
                                   "create_channel",
                                   "permission_state"};
// Mirrors all sixteen commands in the order of kNotification, so the default set covers the whole
// plugin, including creating and deleting channels.
constexpr Names kNotificationDefault[] = {"allow-is-permission-granted",
                                          "allow-request-permission",
                                          "allow-notify",
                                          "allow-register-action-types",
                                          "allow-register-listener",
                                          "allow-cancel",
                                          "allow-get-pending",
                                          "allow-remove-active",
                                          "allow-get-active",
                                          "allow-check-permissions",
                                          "allow-show",
                                          "allow-batch",
                                          "allow-list-channels",
                                          "allow-delete-channel",
                                          "allow-create-channel",
                                          "allow-permission-state"};

// open_path is the one command here without an identifier in the default set.
constexpr Names kOpener[] = {"open_path", "open_url", "reveal_item_in_dir"};
// allow-default-urls breaks the usual pairing: kOpener has no default_urls command. It therefore
// cannot be derived by putting allow- before a command name, and the catalogue must hold it as a
// permission in its own right, or expanding this set fails with "not found".
constexpr Names kOpenerDefault[] = {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"};

constexpr Names kUpdater[] = {"check", "download", "download_and_install", "install"};
// Covers all four commands, so the default set reaches from checking for an update to installing
// it.
constexpr Names kUpdaterDefault[] = {"allow-check", "allow-download", "allow-download-and-install",
                                     "allow-install"};

// The length of the array is deduced from the rows, so adding a plugin needs no count, but its
// tables must be defined above this point. An empty span stands for "none", since C++ has no
// zero-length arrays: "core" has a default set and no commands, "global-shortcut" has commands and
// no default set. Code that walks the rows must accept either one being empty. Callers see the
// rows in this order.
constexpr std::array kPlugins = {
    PluginCommands{"core", {}, kCoreDefault},
    PluginCommands{"core:app", kApp, kAppDefault},
    PluginCommands{"core:event", kEvent, kEventDefault},
    PluginCommands{"core:image", kImage, kImageDefault},
    PluginCommands{"core:menu", kMenu, kMenuDefault},
    PluginCommands{"core:path", kPath, kPathDefault},
    PluginCommands{"core:resources", kResources, kResourcesDefault},
    PluginCommands{"core:tray", kTray, kTrayDefault},
    PluginCommands{"core:webview", kWebview, kWebviewDefault},
    PluginCommands{"core:window", kWindow, kWindowDefault},
    PluginCommands{"deep-link", kDeepLink, kDeepLinkDefault},
    PluginCommands{"global-shortcut", kGlobalShortcut, {}},
    PluginCommands{"notification", kNotification, kNotificationDefault},
    PluginCommands{"opener", kOpener, kOpenerDefault},
    PluginCommands{"updater", kUpdater, kUpdaterDefault},
};

}  // namespace

// Returns a view and copies nothing. kPlugins and the arrays its rows point to have static
// storage, so the span, the spans inside it and their strings stay valid for the whole run and may
// be kept by the caller.
std::span<const PluginCommands> plugin_commands() {
  return kPlugins;
}

}  // namespace larkmoor::acl
