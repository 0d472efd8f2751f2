// A facility the application is assembled from (opener, notifications, global shortcut, deep links,
// updater). Plugins are initialised, and their page scripts injected, in the order they were registered.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace larkmoor {

class App;

class Plugin {
 public:
  virtual ~Plugin() = default;

  // The name page commands use: "plugin:<name>|<command>".
  [[nodiscard]] virtual std::string_view name() const = 0;

  // Called once while the application is built, on the main thread, before the event loop runs.
  // `settings` is the plugin's own entry of the configuration, or null.
  virtual Result<> initialize(App& app, const nlohmann::json* settings) = 0;

  // Scripts this plugin adds to the start of every page, after the bridge's own.
  [[nodiscard]] virtual std::vector<std::string> page_scripts() const { return {}; }

  // Raw arguments of a launch (this one, or a later one handing over), delivered on the main thread.
  virtual void on_launch_arguments(App& /*app*/, const std::vector<std::string>& /*args*/) {}
};

}  // namespace larkmoor
