// A facility the application is assembled from (opener, notifications, global shortcut, deep links,
// updater). Plugins are initialised, and their page scripts injected, in the order they were registered.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "bridge/acl/permissions.hpp"
#include "bridge/ipc/invoke.hpp"
#include "platform/platform.hpp"

namespace larkmoor {

class App;

// One permitted command on its way to the plugin that owns it.
struct CommandCall {
  std::string name;  // without the plugin prefix: "show"
  ipc::InvokeRequest request;
  std::string window_label;
  std::string webview_label;
  std::vector<acl::CommandGrant> grants;  // the grants that admitted the call, with their scope ids
  // Answers the page. Call exactly once, from any thread.
  std::function<void(ipc::InvokeResponse)> respond;
};

// A script a plugin adds to the start of pages, after the bridge's own.
struct PageScript {
  std::string source;
  // When set, only pages the permission set grants this command to get the script (it could do nothing
  // elsewhere, and a page without it keeps the engine's own behaviour). Grants to local pages only are
  // honoured this way.
  std::string for_callers_of;
};

class Plugin {
 public:
  virtual ~Plugin() = default;

  // The name page commands use: "plugin:<name>|<command>".
  [[nodiscard]] virtual std::string_view name() const = 0;

  // Called once while the application is built, on the main thread, before the event loop runs.
  // `settings` is the plugin's own entry of the configuration, or null.
  virtual Result<> initialize(App& /*app*/, const nlohmann::json* /*settings*/) { return {}; }

  [[nodiscard]] virtual std::vector<PageScript> page_scripts() const { return {}; }

  [[nodiscard]] virtual bool has_command(std::string_view /*name*/) const { return false; }

  // Runs one of the plugin's commands. Called on a worker thread; anything that touches a window must be
  // posted to the main thread (App::on_main_thread).
  virtual void run_command(App& /*app*/, CommandCall call) {
    call.respond(ipc::invoke_error("Command " + call.name + " not found"));
  }

  // A page asked for another window (see platform::NewWindowRequest), on the main thread. True when the
  // plugin took it; plugins are asked in registration order until one does.
  virtual bool on_new_window_request(App& /*app*/, const platform::NewWindowRequest& /*request*/) {
    return false;
  }

  // The application is ending: called once, on the main thread, before anything the App owns goes. Work the
  // plugin runs in the background must end here; commands that arrive later find nothing to start.
  virtual void stop() {}

  // Raw arguments of a launch (this one, or a later one handing over), delivered on the main thread.
  virtual void on_launch_arguments(App& /*app*/, const std::vector<std::string>& /*args*/) {}
};

}  // namespace larkmoor
