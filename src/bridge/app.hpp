// The application as the shell assembles it: a platform, the compiled-in context, the plugins in their
// registration order, and the start-up hook that runs when the event loop is ready.
//
//   auto builder = AppBuilder::create(platform);          // makes the invoke key
//   builder->plugin(make_opener()).setup(setup_shell);
//   auto app = std::move(*builder).build(std::move(context));
//   return (*app)->run();
//
// Threads: build and run on the main thread; App's window operations run there too (post work from
// other threads through platform().post_to_main_thread).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "bridge/command_router.hpp"
#include "bridge/invoke_key.hpp"
#include "bridge/page_scripts.hpp"
#include "bridge/plugin.hpp"
#include "bridge/shell_context.hpp"
#include "platform/platform.hpp"

namespace larkmoor {

using SetupHook = std::function<Result<>(App&)>;

class App {
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  // Only AppBuilder makes an App (it holds the passkey).
  App(Passkey, platform::Platform& platform, InvokeKey key, std::vector<std::unique_ptr<Plugin>> plugins,
      SetupHook hook, ShellContext context, platform::EngineSetup engine);
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Runs the event loop until the application ends; returns the process exit status. A failing start-up
  // hook stops the process with "Failed to setup app: " and the hook's error.
  int run();

  // Creates a web-view window; the bridge's and the plugins' page scripts come before the window's own.
  Result<> create_window(platform::WindowSettings settings);

  [[nodiscard]] platform::Platform& platform() { return platform_; }
  [[nodiscard]] const ShellContext& context() const { return context_; }

 private:
  friend class AppBuilder;
  void install_bridge();
  void on_ready();
  void on_launch_arguments(const std::vector<std::string>& args);

  platform::Platform& platform_;
  InvokeKey key_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupHook hook_;
  ShellContext context_;
  platform::EngineSetup engine_;
  BridgeScripts bridge_scripts_;
  std::vector<platform::UserScript> plugin_scripts_;
  std::unique_ptr<CommandRouter> router_;
};

class AppBuilder {
 public:
  // Creates the builder with its defaults and makes this launch's invoke key; fails when the system's
  // entropy source does.
  [[nodiscard]] static Result<AppBuilder> create(platform::Platform& platform);

  AppBuilder& plugin(std::unique_ptr<Plugin> plugin);
  AppBuilder& setup(SetupHook hook);
  // Trusts one PEM certificate for one host name: loopback stand-ins of the product in local builds.
  AppBuilder& trust_certificate(std::string pem, std::string host);

  // Initialises the plugins in registration order with their settings from the context.
  [[nodiscard]] Result<std::unique_ptr<App>> build(ShellContext context) &&;

 private:
  AppBuilder(platform::Platform& platform, InvokeKey key) : platform_(&platform), key_(std::move(key)) {}
  platform::Platform* platform_;
  InvokeKey key_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupHook hook_;
  std::optional<std::pair<std::string, std::string>> trusted_certificate_;
};

}  // namespace larkmoor
