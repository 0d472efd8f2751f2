/*
 * Answers the commands that pages send to the built-in app, window, webview, event, resource and
 * channel plugins. Each plugin is a table from command name to function: window commands are
 * wrapped by on_window, which hands them the Platform and a window label, and commands that need
 * only the App are wrapped by answer. Arguments are read as a chain of std::expected values, so
 * the first one that fails supplies the error text and the later ones are not read. The tables
 * keep no state of their own; listeners, resources and channel data are reached through the App.
 * make_core_plugins puts the plugins in one list, and that order matters to the page scripts.
 */
#include "plugins/core/core_plugins.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "bridge/channel.hpp"
#include "bridge/command_args.hpp"
#include "bridge/events/event_name.hpp"
#include "bridge/ipc/header_values.hpp"
#include "bridge/page_scripts.hpp"
#include "plugins/core/command_table.hpp"
#include "plugins/core/image_plugin.hpp"
#include "plugins/core/menu_plugin.hpp"
#include "plugins/core/path_plugin.hpp"
#include "plugins/core/tray_plugin.hpp"
#include "updater/installer_kind.hpp"

namespace larkmoor {
namespace {

// The print script in webview_plugin carries this name as its second field; the other scripts
// built here leave that field empty.
constexpr std::string_view kPrintCommand = "plugin:webview|print";

using platform::Platform;
using platform::WindowState;

nlohmann::json size_json(const platform::Size& size) {
  return {{"width", size.width}, {"height", size.height}};
}
nlohmann::json point_json(const platform::Point& point) {
  return {{"x", point.x}, {"y", point.y}};
}

// Positions and sizes go out as the platform reports them. The scale factor stands beside them and
// is not applied, so a page that wants scaled numbers has to divide by itself.
nlohmann::json monitor_json(const platform::Monitor& monitor) {
  return {
      {"name", monitor.name},
      {"position", point_json(monitor.position)},
      {"size", size_json(monitor.size)},
      {"workArea",
       {{"position", point_json(monitor.work_area_position)}, {"size", size_json(monitor.work_area_size)}}},
      {"scaleFactor", monitor.scale_factor}};
}

// The first monitor `keep` picks, as JSON; null when none does.
template <typename Pick>
nlohmann::json first_monitor(const std::vector<platform::Monitor>& monitors, Pick keep) {
  // ranges::find_if calls `keep` through std::invoke, so a pointer to a member works as well as a
  // lambda; primary_monitor relies on that. When several monitors match, the one listed first
  // wins.
  const auto found = std::ranges::find_if(monitors, keep);
  // The monitor is turned into JSON before returning, so the result does not refer to the vector
  // and a caller may pass a temporary one.
  return found != monitors.end() ? monitor_json(*found) : nlohmann::json();
}

// Commands of mobile systems that a Linux desktop has no counterpart for.
CommandFunction not_on_linux(std::string_view command) {
  // The lambda keeps a view, not a copy, and runs long after this function has returned. `command`
  // must therefore outlive the plugin, as the string literals in window_plugin do.
  return answer([command](App&, const CommandCall&) {
    return ipc::invoke_error(std::string(command) + " is not available on Linux");
  });
}

// The monitor holding the point ("x", "y", physical pixels), or null.
void monitor_from_point(App& app, CommandCall call) {
  auto x = argument<double>(call, "x");
  // When x is wrong its error moves into y, so the single check below covers both arguments and y
  // is not read at all.
  auto y = x ? argument<double>(call, "y") : std::unexpected(x.error());
  if (!y) {
    call.respond(ipc::invoke_error(y.error()));
    return;
  }
  // The inner lambda is not given the call, so both numbers are copied into it. They are plain
  // doubles by now, which is why the call can be moved away at the end of the same statement.
  on_window([x = *x, y = *y](Platform& platform, const std::string&) {
    return ok(first_monitor(platform.monitors(), [x, y](const platform::Monitor& m) {
      // The left and top edges belong to the monitor, the right and bottom ones do not. With one
      // monitor at x 0, 1920 wide, and a second starting at x 1920, the point x = 1920 is only in
      // the second, so side-by-side monitors never both claim a point.
      return x >= m.position.x && x < m.position.x + m.size.width && y >= m.position.y &&
             y < m.position.y + m.size.height;
    }));
  })(app, std::move(call));
}

// Makes a command out of any Platform operation that needs nothing but a window label. Success is
// answered with null, failure with the platform's own message. An operation with further
// parameters does not fit this signature and needs its own on_window lambda.
CommandFunction window_action(Result<> (Platform::*operation)(std::string_view)) {
  return on_window([operation](Platform& platform, const std::string& label) {
    auto done = (platform.*operation)(label);
    return done ? ok(nullptr) : ipc::invoke_error(done.error().message);
  });
}

// Makes a command that reads one thing from a window's state. `read` is a plain function pointer,
// so the lambdas given to it cannot capture anything.
CommandFunction window_query(nlohmann::json (*read)(const WindowState&)) {
  return on_window([read](Platform& platform, const std::string& label) {
    // The state is fetched anew for each command. A page that asks for inner_size and then
    // outer_size gets values from two moments, and the window may have changed between them.
    auto state = platform.window_state(label);
    return state ? ok(read(*state)) : ipc::invoke_error(state.error().message);
  });
}

// The "event" argument of the four event commands, held to the event-name rule.
std::expected<std::string, std::string> event_name_argument(const CommandCall& call) {
  auto event = argument<std::string>(call, "event");
  // The rule is tested only on a name that was read. A missing or mistyped argument skips this
  // block and leaves with the error it already holds.
  if (event && !is_valid_event_name(*event)) {
    return std::unexpected(invalid_args(call, "event", kEventNameRule));
  }
  return event;
}

std::expected<EventTarget, std::string> target_argument(const CommandCall& call) {
  // The target is read as raw JSON first and interpreted afterwards. That keeps two failures
  // apart: a missing argument returns the error of argument(), while a target that from_json
  // refuses is reported through invalid_args together with the reason.
  auto json = argument<nlohmann::json>(call, "target");
  if (!json) {
    return std::unexpected(json.error());
  }
  auto target = EventTarget::from_json(*json);
  if (!target) {
    return std::unexpected(invalid_args(call, "target", target.error()));
  }
  return target;
}

// The payload is optional: if the lookup fails or yields a null pointer, the event goes out with a
// JSON null instead of being refused. The value is returned as a copy, so it stays valid after the
// call is gone.
nlohmann::json payload_argument(const CommandCall& call) {
  auto payload = argument_value(call, "payload");
  return payload && *payload != nullptr ? **payload : nlohmann::json();
}

std::unique_ptr<Plugin> event_plugin() {
  return std::make_unique<CommandTablePlugin>(
      "event",
      std::map<std::string, CommandFunction, std::less<>>{
          {"listen", answer([](App& app, const CommandCall& call) {
             // Each step runs only if the one before it succeeded, and otherwise passes that error
             // on. The handler thus holds a value only when the event and the target do too, which
             // is what allows all three to be dereferenced after one check.
             auto event = event_name_argument(call);
             auto target = event ? target_argument(call) : std::unexpected(event.error());
             auto handler =
                 target ? argument<std::uint32_t>(call, "handler") : std::unexpected(target.error());
             if (!handler) {
               return ipc::invoke_error(handler.error());
             }
             return ok(app.events().listen_from_page(call.webview_label, *event, *target, *handler));
           })},
          {"unlisten", answer([](App& app, const CommandCall& call) {
             auto event = event_name_argument(call);
             auto id = event ? argument<std::uint32_t>(call, "eventId") : std::unexpected(event.error());
             if (!id) {
               return ipc::invoke_error(id.error());
             }
             // The label of the calling web view goes along with the event and the id, just as in
             // listen, so both sides identify a listener from the same page.
             app.events().unlisten_from_page(call.webview_label, *event, *id);
             return ok(nullptr);
           })},
          {"emit", answer([](App& app, const CommandCall& call) {
             auto event = event_name_argument(call);
             if (!event) {
               return ipc::invoke_error(event.error());
             }
             app.events().emit(*event, payload_argument(call));
             return ok(nullptr);
           })},
          {"emit_to", answer([](App& app, const CommandCall& call) {
             // The target is read before the event here, the reverse of listen. A call with both
             // wrong is told about the target.
             auto target = target_argument(call);
             auto event = target ? event_name_argument(call) : std::unexpected(target.error());
             if (!event) {
               return ipc::invoke_error(event.error());
             }
             app.events().emit_to(*target, *event, payload_argument(call));
             return ok(nullptr);
           })},
      },
      std::vector<PageScript>{{std::string(page_scripts::event_plugin), {}}});
}

std::unique_ptr<Plugin> app_plugin() {
  return std::make_unique<CommandTablePlugin>(
      "app",
      std::map<std::string, CommandFunction, std::less<>>{
          {"version", answer([](App& app, const CommandCall&) {
             // The configured version wins over the one of the package: with "2.0" configured and
             // a package at 1.4.0 the answer is "2.0". The package version is turned into text
             // either way, because value_or evaluates its argument first.
             return ok(app.context().config.version.value_or(app.context().package_info.version.to_string()));
           })},
          {"name", answer([](App& app, const CommandCall&) {
             // The package name stands in only when no product name is set. One that is set but
             // empty is answered as it is.
             return ok(app.context().config.product_name.value_or(app.context().package_info.name));
           })},
          {"shell_version",
           answer([](App&, const CommandCall&) { return ok(std::string(kWindowShellVersion)); })},
          {"identifier",
           answer([](App& app, const CommandCall&) { return ok(app.context().config.identifier); })},
          // The kind of package this program was shipped in, from its packaging marker: "deb" in the Debian
          // package, "app" for the archive and for a build that was never packaged.
          {"bundle_type", answer([](App&, const CommandCall&) {
             return ok(std::string(updater::installer_kind_name(updater::current_installer_kind())));
           })},
          {"supports_multiple_windows", answer([](App&, const CommandCall&) { return ok(true); })},
          // There is no hiding an application as a whole on Linux: its windows are hidden, as the tray's
          // "show" brings them back.
          {"app_hide", on_window([](Platform& platform, const std::string&) {
             // Every window is hidden, whichever one the call came from. The loop stops at the
             // first failure and does not undo anything: with windows a, b and c and a failure at
             // b, a stays hidden and c is not touched.
             for (const std::string& label : platform.window_labels()) {
               if (auto hidden = platform.hide(label); !hidden) {
                 return ipc::invoke_error(hidden.error().message);
               }
             }
             return ok(nullptr);
           })},
          {"register_listener", answer([](App&, const CommandCall&) { return ok(nullptr); })},
          {"remove_listener", answer([](App&, const CommandCall&) { return ok(nullptr); })},
      });
}

// Most rows pair a command with one field of WindowState. Two differ: is_maximizable answers from
// `resizable`, and is_minimizable is true for any window, yet still goes through window_query, so
// a window whose state cannot be read gives an error there as well.
std::unique_ptr<Plugin> window_plugin() {
  // The drag script at the end receives the system name as JSON text made by dump(), so the
  // template can use it as a value without any quoting of its own.
  return std::make_unique<CommandTablePlugin>(
      "window",
      std::map<std::string, CommandFunction, std::less<>>{
          {"show", window_action(&Platform::show)},
          {"hide", window_action(&Platform::hide)},
          {"set_focus", window_action(&Platform::focus)},
          {"internal_toggle_maximize", window_action(&Platform::toggle_maximize)},
          {"title", window_query([](const WindowState& s) { return nlohmann::json(s.title); })},
          {"inner_size", window_query([](const WindowState& s) { return size_json(s.inner_size); })},
          {"outer_size", window_query([](const WindowState& s) { return size_json(s.outer_size); })},
          {"inner_position", window_query([](const WindowState& s) { return point_json(s.inner_position); })},
          {"outer_position", window_query([](const WindowState& s) { return point_json(s.outer_position); })},
          {"scale_factor", window_query([](const WindowState& s) { return nlohmann::json(s.scale_factor); })},
          {"is_fullscreen", window_query([](const WindowState& s) { return nlohmann::json(s.fullscreen); })},
          {"is_minimized", window_query([](const WindowState& s) { return nlohmann::json(s.minimized); })},
          {"is_maximized", window_query([](const WindowState& s) { return nlohmann::json(s.maximized); })},
          {"is_focused", window_query([](const WindowState& s) { return nlohmann::json(s.focused); })},
          {"is_decorated", window_query([](const WindowState& s) { return nlohmann::json(s.decorated); })},
          {"is_resizable", window_query([](const WindowState& s) { return nlohmann::json(s.resizable); })},
          {"is_maximizable", window_query([](const WindowState& s) { return nlohmann::json(s.resizable); })},
          {"is_minimizable", window_query([](const WindowState&) { return nlohmann::json(true); })},
          {"is_closable", window_query([](const WindowState& s) { return nlohmann::json(s.closable); })},
          {"is_visible", window_query([](const WindowState& s) { return nlohmann::json(s.visible); })},
          {"is_enabled", window_query([](const WindowState& s) { return nlohmann::json(s.enabled); })},
          {"is_always_on_top",
           window_query([](const WindowState& s) { return nlohmann::json(s.always_on_top); })},
          {"theme", window_query([](const WindowState& s) { return nlohmann::json(s.theme); })},
          {"current_monitor", window_query([](const WindowState& s) {
             // A state without a monitor is answered with null, not with an error.
             return s.monitor ? monitor_json(*s.monitor) : nlohmann::json();
           })},
          {"get_all_windows",
           on_window([](Platform& platform, const std::string&) { return ok(platform.window_labels()); })},
          {"available_monitors", on_window([](Platform& platform, const std::string&) {
             // Started as an array on purpose: a default JSON value is null, so with no monitors
             // the page would get null instead of an empty list.
             nlohmann::json monitors = nlohmann::json::array();
             for (const platform::Monitor& monitor : platform.monitors()) {
               monitors.push_back(monitor_json(monitor));
             }
             return ok(std::move(monitors));
           })},
          {"primary_monitor", on_window([](Platform& platform, const std::string&) {
             // The member itself serves as the test. If no monitor is marked primary, the answer
             // is null.
             return ok(first_monitor(platform.monitors(), &platform::Monitor::primary));
           })},
          {"monitor_from_point", monitor_from_point},
          {"cursor_position", on_window([](Platform& platform, const std::string&) {
             auto position = platform.cursor_position();
             return position ? ok(point_json(*position)) : ipc::invoke_error(position.error().message);
           })},
          {"activity_name", not_on_linux("activity_name")},
          {"scene_identifier", not_on_linux("scene_identifier")},
      },
      std::vector<PageScript>{
          {render_template(page_scripts::drag,
                           {{"os_name", nlohmann::json(platform::kOperatingSystemName).dump()}}),
           {}}});
}

std::unique_ptr<Plugin> webview_plugin() {
  return std::make_unique<CommandTablePlugin>(
      "webview",
      std::map<std::string, CommandFunction, std::less<>>{
          {"get_all_webviews", on_window([](Platform& platform, const std::string&) {
             nlohmann::json webviews = nlohmann::json::array();
             for (const std::string& label : platform.window_labels()) {
               // Windows and web views are paired one to one under the same label, so a window
               // "main" gives {"label": "main", "windowLabel": "main"}. As the list is already an
               // array, the two braced pairs become a single object in it.
               webviews.push_back({{"label", label}, {"windowLabel", label}});
             }
             return ok(std::move(webviews));
           })},
          {"webview_size", window_query([](const WindowState& s) { return size_json(s.webview_size); })},
          {"internal_toggle_devtools", window_action(&Platform::toggle_developer_tools)},
          {"webview_position",
           window_query([](const WindowState& s) { return point_json(s.webview_position); })},
      },
      // Only a page that may print through the bridge loses the engine's own print dialog.
      std::vector<PageScript>{{std::string(page_scripts::print), std::string(kPrintCommand)}});
}

std::unique_ptr<Plugin> resources_plugin() {
  return std::make_unique<CommandTablePlugin>(
      "resources", std::map<std::string, CommandFunction, std::less<>>{
                       {"close", answer([](App& app, const CommandCall& call) {
                          auto rid = argument<std::uint32_t>(call, "rid");
                          if (!rid) {
                            return ipc::invoke_error(rid.error());
                          }
                          // The table is the one of the calling web view, so an id counts only for
                          // the page it was given to. Images and menu nodes are resources as well,
                          // which makes this the command that closes them too.
                          auto closed = app.resources(call.webview_label).close(*rid);
                          return closed ? ok(nullptr) : ipc::invoke_error(closed.error().message);
                        })},
                   });
}

std::unique_ptr<Plugin> channel_plugin() {
  return std::make_unique<CommandTablePlugin>(
      "__SHELL_CHANNEL__",
      std::map<std::string, CommandFunction, std::less<>>{
          {"fetch", answer([](App& app, const CommandCall& call) {
             // The id travels in a request header and not among the arguments, so it does not pass
             // through argument() and has to be checked here.
             const std::string* header = ipc::find_header(call.request.headers, "Shell-Channel-Id");
             // An absent header, one with characters outside visible ASCII and one that is not a
             // 32-bit number all end as nullopt and share one error. The test below asks whether
             // there is an id, not whether it is nonzero. The null check must come first because
             // the header is dereferenced right after it.
             const auto id =
                 header != nullptr && ipc::is_visible_ascii(*header) ? ipc::parse_u32(*header) : std::nullopt;
             if (!id) {
               return ipc::invoke_error("missing channel id header");
             }
             // The label is passed beside the id, so the lookup knows which web view is asking and
             // not just which number it named.
             auto data = app.channel_data().take(*id, call.webview_label);
             if (!data) {
               return ipc::invoke_error("data not found");
             }
             // The response is built directly around the taken data, which is moved in and not
             // wrapped by ok() as the JSON answers are.
             return ipc::InvokeResponse(ipc::InvokeOk{std::move(*data)});
           })},
      });
}

}  // namespace

// Every call builds a fresh set of plugins with a menu store of its own, and the caller owns the
// result.
std::vector<std::unique_ptr<Plugin>> make_core_plugins() {
  std::vector<std::unique_ptr<Plugin>> plugins;
  // This plugin brings no page script, so its place at the front does not affect the script order
  // described next.
  plugins.push_back(channel_plugin());
  // Page scripts follow this order: event, path constants, drag regions (window), print (webview).
  plugins.push_back(event_plugin());
  plugins.push_back(make_path_plugin());
  plugins.push_back(app_plugin());
  plugins.push_back(window_plugin());
  plugins.push_back(webview_plugin());
  plugins.push_back(resources_plugin());
  plugins.push_back(make_image_plugin());
  // Tray icons show page-made menus, and both kinds of menu report to the same store.
  auto menus = std::make_shared<MenuStore>();
  // The pointer is copied here and moved on the next line. Swapping the two calls without moving
  // the std::move would leave the menu plugin with an empty pointer.
  plugins.push_back(make_menu_plugin(menus));
  plugins.push_back(make_tray_plugin(std::move(menus)));
  return plugins;
}

}  // namespace larkmoor
