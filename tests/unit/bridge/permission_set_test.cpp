/*
 * Checks which plugin commands a page may call, from the declared permissions down to single
 * requests. A hand-written table states what each plugin declares, puts in its default set and has
 * granted, and the tests compare it with one PermissionSet built from the "default" capability and
 * shared read-only by them. The later tests leave that build behind and use small made-up grant
 * tables and catalogues, which reach cases the real data does not: denials, web view patterns,
 * remote grants, inline scopes and cyclic default sets. Between the two, caller classification
 * decides whether a request URL counts as local, which the grants then depend on.
 */
#include "bridge/permission_set.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "bridge/acl/catalogue.hpp"
#include "bridge/acl/resolve.hpp"

namespace larkmoor {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;
using Names = std::vector<std::string>;

// ---- What this build's plugins declare and grant ------------------------------------------------------

const Names kMenuCommands = {"new",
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
// These lists serve both as declared commands and as the source of the allow identifiers, so a
// command added here changes several expectations at once, including the totals 391 and 113 below.
const Names kPathCommands = {"basename", "dirname",   "extname", "is_absolute",
                             "join",     "normalize", "resolve", "resolve_directory"};
const Names kTrayCommands = {"new",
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
// Only the read-style part of the window plugin plus internal_toggle_maximize; the plugin's full
// command list is written out in its table row.
const Names kWindowDefaultCommands = {"get_all_windows",    "scale_factor",
                                      "inner_position",     "outer_position",
                                      "inner_size",         "outer_size",
                                      "is_fullscreen",      "is_minimized",
                                      "is_maximized",       "is_focused",
                                      "is_decorated",       "is_resizable",
                                      "is_maximizable",     "is_minimizable",
                                      "is_closable",        "is_visible",
                                      "is_enabled",         "title",
                                      "current_monitor",    "primary_monitor",
                                      "monitor_from_point", "available_monitors",
                                      "cursor_position",    "theme",
                                      "is_always_on_top",   "activity_name",
                                      "scene_identifier",   "internal_toggle_maximize"};
const Names kNotificationCommands = {"is_permission_granted",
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
const Names kAppDefaultCommands = {"version",         "name",
                                   "shell_version",   "identifier",
                                   "bundle_type",     "register_listener",
                                   "remove_listener", "supports_multiple_windows"};

// The first list is taken by value, so the shared constant passed in is left unchanged. Duplicates
// are kept, and the unordered matchers count them, so an overlap between the two lists would fail
// a test.
Names joined(Names a, const Names& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Commands use underscores and permission identifiers use hyphens: get_all_windows becomes
// get-all-windows.
std::string hyphenated(std::string command) {
  std::ranges::replace(command, '_', '-');
  return command;
}

// Gives one identifier per command in the same order, so {"emit_to"} yields {"allow-emit-to"}.
Names allow_of(const Names& commands) {
  Names identifiers;
  for (const std::string& command : commands) {
    identifiers.push_back("allow-" + hyphenated(command));
  }
  return identifiers;
}

// One plugin's expectations. The three lists are independent: a command can be declared without
// being in the default set, and a default set can name a permission whose command this build does
// not grant, as with the updater.
struct PluginRow {
  std::string key;
  Names commands;     // what the plugin declares for permissions
  Names default_set;  // permission identifiers
  Names granted;      // commands this build grants, without the "plugin:<name>|" prefix
};

// Built on the first call and kept for the whole run, so the returned reference stays valid. The
// "core" row has no commands of its own; its default set only names the default sets of other
// plugins. The opener row shows the difference between default and granted: its default set
// includes allow-reveal-item-in-dir, yet only open_url is granted.
const std::vector<PluginRow>& plugin_rows() {
  static const std::vector<PluginRow> rows = {
      {"core",
       {},
       {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
        "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
        "core:tray:default"},
       {}},
      {"core:app",
       {"app_hide", "app_show", "bundle_type", "default_window_icon", "fetch_data_store_identifiers",
        "identifier", "name", "register_listener", "remove_data_store", "remove_listener", "set_app_theme",
        "set_dock_visibility", "supports_multiple_windows", "shell_version", "version"},
       allow_of(kAppDefaultCommands),
       joined(kAppDefaultCommands, {"app_hide"})},
      {"core:event",
       {"emit", "emit_to", "listen", "unlisten"},
       allow_of({"listen", "unlisten", "emit", "emit_to"}),
       {"listen", "unlisten", "emit", "emit_to"}},
      {"core:image",
       {"from_bytes", "from_path", "new", "rgba", "size"},
       allow_of({"new", "from_bytes", "from_path", "rgba", "size"}),
       {"new", "from_bytes", "from_path", "rgba", "size"}},
      {"core:menu", kMenuCommands, allow_of(kMenuCommands), kMenuCommands},
      {"core:path", kPathCommands, allow_of(kPathCommands), kPathCommands},
      {"core:resources", {"close"}, {"allow-close"}, {"close"}},
      {"core:tray", kTrayCommands, allow_of(kTrayCommands), kTrayCommands},
      {"core:webview",
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
        "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
        "set_webview_background_color", "set_webview_focus", "set_webview_position", "set_webview_size",
        "set_webview_zoom", "webview_close", "webview_hide", "webview_position", "webview_show",
        "webview_size"},
       allow_of({"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}),
       {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
      {"core:window",
       {"activity_name",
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
        "unminimize"},
       allow_of(kWindowDefaultCommands),
       joined(kWindowDefaultCommands, {"show", "hide", "set_focus"})},
      {"deep-link", {"get_current", "is_registered", "register", "unregister"}, {"allow-get-current"}, {}},
      {"global-shortcut",
       {"is_registered", "register", "register_all", "unregister", "unregister_all"},
       {},
       {}},
      {"notification", kNotificationCommands, allow_of(kNotificationCommands), kNotificationCommands},
      {"opener",
       {"open_path", "open_url", "reveal_item_in_dir"},
       {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"},
       {"open_url"}},
      {"updater",
       {"check", "download", "download_and_install", "install"},
       allow_of({"check", "download", "download_and_install", "install"}),
       {}},
  };
  return rows;
}

// The doubled braces make a JSON object with the single key "url" and not a two-element array.
nlohmann::json url_entry(const char* pattern) {
  return nlohmann::json{{"url", pattern}};
}

// Builds the set once and hands the same object to each test that asks. If the build fails there
// is nothing to return, so the message is recorded and the process aborts, which ends the whole
// test run. ASSERT macros are no use here because they need a function returning void.
const PermissionSet& built() {
  static const PermissionSet set = [] {
    const std::string capabilities[] = {"default"};
    auto result = PermissionSet::build(capabilities);
    if (!result) {
      ADD_FAILURE() << result.error().message;
      std::abort();
    }
    return *std::move(result);
  }();
  return set;
}

// ---- The catalogue ------------------------------------------------------------------------------------

TEST(PermissionCatalogue, HoldsOneManifestPerPluginKey) {
  // Keys are compared as an unordered collection, so neither the table nor the catalogue has to
  // keep a particular order, but a missing, extra or repeated key fails.
  Names keys;
  for (const auto& [key, manifest] : built().catalogue()) {
    keys.push_back(key);
  }
  Names expected;
  for (const PluginRow& row : plugin_rows()) {
    expected.push_back(row.key);
  }
  EXPECT_THAT(keys, UnorderedElementsAreArray(expected));
  ASSERT_EQ(keys.size(), 15u);

  // The total is 391: the table declares 195 commands, each with an allow and a deny permission,
  // plus the opener's allow-default-urls. Adding one command raises it by 2.
  std::size_t permissions = 0;
  for (const auto& [key, manifest] : built().catalogue()) {
    permissions += manifest.permissions.size();
  }
  EXPECT_EQ(permissions, 391u);
}

TEST(PermissionCatalogue, EveryCommandHasAnAllowAndADenyPermission) {
  for (const PluginRow& row : plugin_rows()) {
    SCOPED_TRACE(row.key);
    const acl::PermissionManifest& manifest = built().catalogue().at(row.key);
    // Collects each name the manifest may hold, so the comparison after the loop also catches
    // permissions that belong to no command. For "core" it stays empty, and the manifest must then
    // hold none.
    Names expected_identifiers;
    for (const std::string& command : row.commands) {
      const std::string allow = "allow-" + hyphenated(command);
      const std::string deny = "deny-" + hyphenated(command);
      expected_identifiers.push_back(allow);
      expected_identifiers.push_back(deny);
      SCOPED_TRACE(command);
      // These are ASSERTs because the at() calls below throw on a missing key.
      ASSERT_TRUE(manifest.permissions.contains(allow));
      ASSERT_TRUE(manifest.permissions.contains(deny));
      const acl::Permission& allowing = manifest.permissions.at(allow);
      EXPECT_EQ(allowing.identifier, allow);
      // The permission names the command with its underscores, although its own identifier is
      // hyphenated.
      EXPECT_THAT(allowing.commands_allowed, ElementsAre(command));
      EXPECT_THAT(allowing.commands_denied, IsEmpty());
      EXPECT_FALSE(allowing.scope_allow || allowing.scope_deny);
      const acl::Permission& denying = manifest.permissions.at(deny);
      EXPECT_EQ(denying.identifier, deny);
      EXPECT_THAT(denying.commands_allowed, IsEmpty());
      EXPECT_THAT(denying.commands_denied, ElementsAre(command));
      EXPECT_FALSE(denying.scope_allow || denying.scope_deny);
    }
    // The one permission that is not derived from a command.
    if (row.key == "opener") {
      expected_identifiers.push_back("allow-default-urls");
    }
    Names identifiers;
    for (const auto& [identifier, permission] : manifest.permissions) {
      identifiers.push_back(identifier);
    }
    EXPECT_THAT(identifiers, UnorderedElementsAreArray(expected_identifiers));
  }
}

// This permission only carries URL patterns and enables no command by itself. ElementsAre compares
// in order, so the sequence of the four patterns is pinned as well.
TEST(PermissionCatalogue, OpenerDefaultUrlsIsAScopeWithoutCommands) {
  const acl::Permission& urls = built().catalogue().at("opener").permissions.at("allow-default-urls");
  EXPECT_THAT(urls.commands_allowed, IsEmpty());
  EXPECT_THAT(urls.commands_denied, IsEmpty());
  ASSERT_TRUE(urls.scope_allow.has_value());
  EXPECT_THAT(*urls.scope_allow, ElementsAre(url_entry("mailto:*"), url_entry("tel:*"), url_entry("http://*"),
                                             url_entry("https://*")));
  // An absent deny scope and an empty one are both accepted, since neither forbids a URL.
  EXPECT_TRUE(!urls.scope_deny || urls.scope_deny->empty());
}

// A default set must be present even where it lists nothing, as for global-shortcut. The loop
// ignores order within a set.
TEST(PermissionCatalogue, DefaultSets) {
  for (const PluginRow& row : plugin_rows()) {
    SCOPED_TRACE(row.key);
    const acl::PermissionManifest& manifest = built().catalogue().at(row.key);
    ASSERT_TRUE(manifest.default_set.has_value());
    EXPECT_EQ(manifest.default_set->identifier, "default");
    EXPECT_EQ(manifest.default_set->description, "");
    EXPECT_THAT(manifest.default_set->permissions, UnorderedElementsAreArray(row.default_set));
  }
  // The order of the core list is pinned separately, because the loop above would accept it
  // shuffled. The loop has already required this set to exist before it is dereferenced here.
  EXPECT_THAT(built().catalogue().at("core").default_set->permissions,
              ElementsAre("core:path:default", "core:event:default", "core:window:default",
                          "core:webview:default", "core:app:default", "core:image:default",
                          "core:resources:default", "core:menu:default", "core:tray:default"));
}

// ---- The resolved set ---------------------------------------------------------------------------------

TEST(ResolvedPermissionSet, GrantsExactlyTheTableToLocalPagesOfMain) {
  // Compares in both directions: the loop checks the grant behind each allowed command, and the
  // final unordered match shows that no command is missing or extra.
  const acl::ResolvedPermissionSet& resolved = built().resolved();
  Names expected;
  for (const PluginRow& row : plugin_rows()) {
    for (const std::string& command : row.granted) {
      // The prefix drops "core:" from the key, so "core:window" and "show" give
      // "plugin:window|show".
      expected.push_back(acl::command_prefix(row.key) + command);
    }
  }
  // Guards the table itself, so that a row emptied by mistake is noticed even if the resolved set
  // shrank with it.
  ASSERT_EQ(expected.size(), 113u);
  Names granted;
  for (const auto& [command, grants] : resolved.allowed) {
    granted.push_back(command);
    SCOPED_TRACE(command);
    // A grant without a scope id has no command scope; only open_url has one, with id 1.
    const std::optional<std::uint64_t> scope =
        command == "plugin:opener|open_url" ? std::optional<std::uint64_t>(1) : std::nullopt;
    // ElementsAre with one entry means a single grant per command: local pages, window "main", no
    // web view patterns. A second grant for the same command would fail.
    EXPECT_THAT(grants, ElementsAre(acl::CommandGrant{{true, ""}, {"main"}, {}, scope}));
  }
  EXPECT_THAT(granted, UnorderedElementsAreArray(expected));
  EXPECT_THAT(resolved.denied, IsEmpty());
  EXPECT_THAT(resolved.global_scopes, IsEmpty());
}

// Ids start at 1, so both 0 and the first unused id, 2, must give a null pointer and not some
// neighbouring scope.
TEST(ResolvedPermissionSet, OpenUrlCarriesTheOneCommandScope) {
  const acl::ResolvedPermissionSet& resolved = built().resolved();
  ASSERT_EQ(resolved.command_scopes.size(), 1u);
  const acl::CommandScope* scope = built().command_scope(1);
  ASSERT_NE(scope, nullptr);
  // The order here is https, http, mailto, tel, unlike in the catalogue's allow-default-urls, and
  // both are compared in order, so one list cannot be pasted over the other.
  EXPECT_THAT(scope->allow, ElementsAre(url_entry("https://*"), url_entry("http://*"), url_entry("mailto:*"),
                                        url_entry("tel:*")));
  EXPECT_THAT(scope->deny, IsEmpty());
  EXPECT_EQ(built().command_scope(0), nullptr);
  EXPECT_EQ(built().command_scope(2), nullptr);
}

// One unknown name fails the whole build even beside a valid one; it is not skipped. The error has
// to name it, so that a misspelt capability can be found.
TEST(PermissionSet, AnUnknownCapabilityFails) {
  const std::string capabilities[] = {"default", "remote-everything"};
  const auto set = PermissionSet::build(capabilities);
  ASSERT_FALSE(set.has_value());
  EXPECT_THAT(set.error().message, ::testing::HasSubstr("remote-everything"));
}

// ---- Deciding requests --------------------------------------------------------------------------------

const CallerOrigin kLocal{true, std::nullopt};
// Callers that are not local carry their URL, because remote grants are matched against it; the
// local one above has none.
const CallerOrigin kRemote{false, url::parse("https://app.example.com/chat").value()};

TEST(ResolveAccess, ThisBuildsDecisions) {
  struct Case {
    std::string command;
    std::string window;
    std::string webview;
    CallerOrigin caller;
    bool granted;
  };
  // Command names are matched exactly, which the rows with a trailing space and with capital
  // letters show. Window labels are case-sensitive too: "Main" is not "main". An empty label
  // matches nothing.
  const Case cases[] = {
      {"plugin:window|show", "main", "main", kLocal, true},
      {"plugin:event|listen", "main", "main", kLocal, true},
      {"plugin:app|app_hide", "main", "main", kLocal, true},
      {"plugin:opener|open_url", "main", "main", kLocal, true},
      // The remote application in the main window is refused everything.
      {"plugin:event|listen", "main", "main", kRemote, false},
      {"plugin:notification|notify", "main", "main", kRemote, false},
      {"plugin:window|show", "main", "main", kRemote, false},
      // Another window, however named, and the web view label does not stand in for the window's.
      {"plugin:window|show", "main2", "main2", kLocal, false},
      {"plugin:window|show", "Main", "Main", kLocal, false},
      {"plugin:window|show", "other", "main", kLocal, false},
      {"plugin:window|show", "", "", kLocal, false},
      // Not in the allowed table at all.
      {"plugin:window|close", "main", "main", kLocal, false},
      {"plugin:window|start_dragging", "main", "main", kLocal, false},
      {"plugin:webview|set_webview_zoom", "main", "main", kLocal, false},
      {"plugin:opener|open_path", "main", "main", kLocal, false},
      {"plugin:opener|reveal_item_in_dir", "main", "main", kLocal, false},
      {"plugin:updater|check", "main", "main", kLocal, false},
      {"plugin:deep-link|get_current", "main", "main", kLocal, false},
      {"plugin:global-shortcut|register", "main", "main", kLocal, false},
      {"plugin:__SHELL_CHANNEL__|fetch", "main", "main", kLocal, false},
      {"plugin:window|show ", "main", "main", kLocal, false},
      {"PLUGIN:window|show", "main", "main", kLocal, false},
      {"local_command", "main", "main", kLocal, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " in " + c.window + (c.caller.local ? " (local)" : " (remote)"));
    const auto grants = built().resolve_access(c.command, c.window, c.webview, c.caller);
    EXPECT_EQ(grants.has_value(), c.granted);
    // Access without any grant must be reported as no value, so a present but empty list would be
    // wrong.
    if (grants) {
      EXPECT_FALSE(grants->empty());
    }
  }
}

// Uses a hand-made table, because the real build has no denials and no remote grants. The
// catalogue passed in is empty, since these decisions need only the resolved tables.
TEST(ResolveAccess, DenialsWinAndOnlyCoveringGrantsAreReturned) {
  acl::ResolvedPermissionSet resolved;
  const acl::CommandGrant local_main{{true, ""}, {"main"}, {}, std::nullopt};
  // The window list is empty and the web view list holds a pattern, so this grant applies by web
  // view label whatever the window is called. Its scope id 4 has no scope behind it; only the
  // returned grant is compared.
  const acl::CommandGrant local_panels{{true, ""}, {}, {"panel-*"}, 4};
  // The window pattern "*" matches each window label used here, so the caller's URL alone decides
  // whether this grant applies.
  const acl::CommandGrant remote_example{{false, "https://*.example.com/*"}, {"*"}, {}, std::nullopt};
  resolved.allowed["plugin:x|a"] = {local_main, local_panels, remote_example};
  resolved.allowed["plugin:x|b"] = {local_main};
  resolved.denied["plugin:x|b"] = {acl::CommandGrant{{true, ""}, {"main"}, {}, std::nullopt}};
  // This denial is limited to local callers in the window "locked". It therefore does not affect a
  // remote caller in that same window.
  resolved.denied["plugin:x|a"] = {acl::CommandGrant{{true, ""}, {"locked"}, {}, std::nullopt}};
  const PermissionSet set({}, std::move(resolved));

  const CallerOrigin other_remote{false, url::parse("https://evil.test/").value()};
  struct Case {
    std::string command;
    std::string window;
    std::string webview;
    CallerOrigin caller;
    std::optional<std::vector<acl::CommandGrant>> grants;
  };
  // A grant covers a request if its window or its web view pattern matches: "main" with "panel-1"
  // satisfies both local grants and returns them in table order. For "locked" with "panel-2", the
  // panel grant would match, but the denial on the window removes the result altogether.
  const Case cases[] = {
      {"plugin:x|a", "main", "main", kLocal, std::vector{local_main}},
      {"plugin:x|a", "side", "panel-1", kLocal, std::vector{local_panels}},
      {"plugin:x|a", "main", "panel-1", kLocal, std::vector{local_main, local_panels}},
      {"plugin:x|a", "main", "main", kRemote, std::vector{remote_example}},
      {"plugin:x|a", "main", "main", other_remote, std::nullopt},
      {"plugin:x|a", "side", "side", kLocal, std::nullopt},
      // A denial covering another window leaves the grant standing; one covering the caller wins.
      {"plugin:x|a", "locked", "locked", kRemote, std::vector{remote_example}},
      {"plugin:x|a", "locked", "panel-2", kLocal, std::nullopt},
      {"plugin:x|b", "main", "main", kLocal, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " in " + c.window + "/" + c.webview);
    // Compares the whole optional, so the order of the grants and the difference between no value
    // and an empty list both count.
    EXPECT_EQ(set.resolve_access(c.command, c.window, c.webview, c.caller), c.grants);
  }
}

// A URL is local in one of two ways: it has the scheme and host of the app URL, or its scheme is
// among the custom ones.
TEST(ClassifyCaller, LocalOnlyOnTheShellsOwnSchemes) {
  const url::Url app_url = url::parse("shell://localhost").value();
  const std::vector<std::string> app_schemes = {"ipc", "shell"};
  struct Case {
    std::string url;
    std::vector<std::string> custom_schemes;
    bool local;
  };
  const Case cases[] = {
      {"shell://localhost/x", {}, true},
      {"shell://localhost", {}, true},
      {"shell://localhost:8080/x", {}, true},
      {"ipc://localhost/plugin%3Aapp%7Cversion", app_schemes, true},
      {"larkmoor-extra://anything/", {"larkmoor-extra"}, true},
      {"shell://other/", {}, false},
      {"shell://other/", app_schemes, true},
      {"ipc://localhost/", {}, false},
      {"https://localhost/app", app_schemes, false},
      {"http://localhost/", app_schemes, false},
      {"https://app.example.com/shell://localhost/", app_schemes, false},
      {"about:blank", app_schemes, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const url::Url request_url = url::parse(c.url).value();
    const CallerOrigin caller = classify_caller(request_url, app_url, c.custom_schemes);
    EXPECT_EQ(caller.local, c.local);
    // A local caller must not carry a URL, while any other caller must carry the request URL
    // unchanged for matching against remote grants.
    if (c.local) {
      EXPECT_FALSE(caller.url.has_value());
    } else {
      ASSERT_TRUE(caller.url.has_value());
      EXPECT_EQ(*caller.url, request_url);
    }
  }
}

// ---- Resolving capabilities ---------------------------------------------------------------------------

acl::Catalogue fixture_catalogue() {
  // A small catalogue in which each entry serves one rule: plain allow and deny, a scope with
  // commands, a scope without commands, a default set reaching into another plugin, and a cycle.
  acl::Catalogue catalogue;
  auto& files = catalogue["fs"];
  files.permissions["allow-read"] = {"allow-read", {"read"}, {}, {}, {}};
  files.permissions["deny-write"] = {"deny-write", {}, {"write"}, {}, {}};
  // No commands at all, only a scope, so it applies to the plugin as a whole.
  files.permissions["home"] = {"home", {}, {}, acl::ScopeEntries{{{"path", "$HOME/*"}}}, {}};
  // Two commands share one scope, which shows that the id belongs to the permission and not to the
  // command.
  files.permissions["scoped-read"] = {
      "scoped-read", {"read", "stat"}, {}, acl::ScopeEntries{{{"path", "/a"}}}, {}};
  // The first name is valid on its own; the second leads into the cycle, so expanding this set has
  // to fail as a whole.
  files.default_set = acl::DefaultPermissionSet{"default", "", {"allow-read", "core:cycle:default"}};
  // Names itself, the shortest possible cycle.
  catalogue["core:cycle"].default_set = acl::DefaultPermissionSet{"default", "", {"core:cycle:default"}};
  catalogue["core:net"].permissions["allow-get"] = {"allow-get", {"get"}, {}, {}, {}};
  // A bare name refers to the plugin's own permissions, while "fs:deny-write" points into another
  // plugin.
  catalogue["core:net"].default_set =
      acl::DefaultPermissionSet{"default", "", {"allow-get", "fs:deny-write"}};
  return catalogue;
}

// Wraps the permissions in a capability for the window "main". It leaves the remaining fields at
// their defaults, under which local pages are covered.
acl::Capability capability(std::vector<acl::CapabilityPermission> permissions) {
  acl::Capability result;
  result.identifier = "fixture";
  result.windows = {"main"};
  result.permissions = std::move(permissions);
  return result;
}

// Scope ids follow the order of the permissions: scoped-read brings id 1, and allow-read with its
// inline scope brings id 2. The home permission takes no id because it has no commands.
TEST(ResolveCapabilities, DefaultSetsExpandAcrossPluginsAndScopesGetIds) {
  acl::Capability both = capability({{"core:net:default", {}, {}},
                                     {"fs:scoped-read", {}, {}},
                                     {"fs:allow-read", acl::ScopeEntries{{{"path", "/inline"}}}, {}},
                                     {"fs:home", {}, {}}});
  // Adds a remote context next to the local one, so each command below gets two grants per
  // permission, local first.
  both.remote_urls = {"https://*.example.com/*"};
  // The span presents the single capability as a sequence of one without copying it.
  const auto resolved = acl::resolve_capabilities(fixture_catalogue(), std::span(&both, 1));
  ASSERT_TRUE(resolved.has_value()) << resolved.error().message;

  const acl::GrantContext local{true, ""};
  const acl::GrantContext remote{false, "https://*.example.com/*"};
  // One grant per command and context; "core:net" commands carry the "plugin:net|" prefix.
  EXPECT_THAT(resolved->allowed.at("plugin:net|get"),
              ElementsAre(acl::CommandGrant{local, {"main"}, {}, std::nullopt},
                          acl::CommandGrant{remote, {"main"}, {}, std::nullopt}));
  // The denial comes from the default set of core:net, yet it is filed under the plugin that owns
  // the permission, fs.
  EXPECT_THAT(resolved->denied.at("plugin:fs|write"),
              ElementsAre(acl::CommandGrant{local, {"main"}, {}, std::nullopt},
                          acl::CommandGrant{remote, {"main"}, {}, std::nullopt}));
  // Scoped permissions with commands get fresh ids from 1; a scope without commands is the plugin's global.
  EXPECT_THAT(
      resolved->allowed.at("plugin:fs|stat"),
      ElementsAre(acl::CommandGrant{local, {"main"}, {}, 1}, acl::CommandGrant{remote, {"main"}, {}, 1}));
  // Two permissions allow read, so it has four grants: the two contexts with id 1, then the same
  // two with id 2. Grants are not merged, since their scopes differ.
  EXPECT_THAT(
      resolved->allowed.at("plugin:fs|read"),
      ElementsAre(acl::CommandGrant{local, {"main"}, {}, 1}, acl::CommandGrant{remote, {"main"}, {}, 1},
                  acl::CommandGrant{local, {"main"}, {}, 2}, acl::CommandGrant{remote, {"main"}, {}, 2}));
  ASSERT_EQ(resolved->command_scopes.size(), 2u);
  EXPECT_THAT(resolved->command_scopes.at(1).allow, ElementsAre(nlohmann::json{{"path", "/a"}}));
  // The catalogue's allow-read has no scope; this entry comes from the capability itself.
  EXPECT_THAT(resolved->command_scopes.at(2).allow, ElementsAre(nlohmann::json{{"path", "/inline"}}));
  ASSERT_TRUE(resolved->global_scopes.contains("fs"));
  EXPECT_THAT(resolved->global_scopes.at("fs").allow, ElementsAre(nlohmann::json{{"path", "$HOME/*"}}));
}

TEST(ResolveCapabilities, UnknownOrCyclicNamesFail) {
  // The names cover an unknown permission, an unknown plugin, a missing separator, an empty half
  // on either side, a direct cycle, and a cycle reached through another plugin's default set. Each
  // must come back as an error value, and the cyclic ones must not recurse without end.
  for (const std::string name :
       {"fs:nope", "nope:allow-read", "fs", "fs:", ":allow-read", "core:cycle:default", "fs:default"}) {
    SCOPED_TRACE(name);
    const acl::Capability named = capability({{name, {}, {}}});
    EXPECT_FALSE(acl::resolve_capabilities(fixture_catalogue(), std::span(&named, 1)).has_value());
  }
}

}  // namespace
}  // namespace larkmoor
