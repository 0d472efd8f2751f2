/*
 * Assembles the application and drives its life: the builder collects plugins, hook and
 * certificate, build() turns them into an App with its bridge installed and plugins initialised,
 * and run() hands the prepared engine settings to the platform. From then on the platform calls
 * back for requests, script messages, readiness and launch arguments. Windows made through
 * create_window() receive the bridge's scripts, rendered with this launch's key.
 */
#include "bridge/app.hpp"

#include <utility>

#include "base/fatal.hpp"

namespace larkmoor {
namespace {

platform::SchemeHandler not_found() {
  return [](platform::SchemeRequest, platform::SchemeResponder respond) {
    respond(platform::SchemeResponse{404, "Not Found", {{"Content-Type", "text/plain"}}, "not found"});
  };
}

}  // namespace

Result<AppBuilder> AppBuilder::create(platform::Platform& platform) {
  auto key = InvokeKey::generate();
  if (!key) {
    return std::unexpected(key.error());
  }
  return AppBuilder(platform, std::move(*key));
}

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  hook_ = std::move(hook);
  return *this;
}

AppBuilder& AppBuilder::trust_certificate(std::string pem, std::string host) {
  trusted_certificate_.emplace(std::move(pem), std::move(host));
  return *this;
}

// Callable only on an rvalue, because it moves the key, plugins and hook out of the builder. The
// engine fields are read from context first, since context is moved into the App below.
Result<std::unique_ptr<App>> AppBuilder::build(ShellContext context) && {
  platform::EngineSetup engine;
  engine.application_id = context.config.identifier;
  engine.application_name = context.config.product_name.value_or(context.package_info.name);
  engine.trusted_certificate = std::move(trusted_certificate_);
  // A width of 0 counts as no icon, and the engine's default_icon is left unset.
  if (context.default_window_icon.width > 0) {
    engine.default_icon = context.default_window_icon;
  }
  auto app = std::make_unique<App>(App::Passkey(), *platform_, std::move(key_), std::move(plugins_),
                                   std::move(hook_), std::move(context), std::move(engine));
  // Comes before the plugin loop, so the router and schemes are in place when a plugin's
  // initialize() receives the App.
  app->install_bridge();
  for (const auto& plugin : app->plugins_) {
    // The first plugin that fails ends the build and the App is destroyed. Scripts are collected
    // only after a plugin has initialised.
    if (auto initialised = plugin->initialize(*app, app->context_.config.plugin_settings(plugin->name()));
        !initialised) {
      return std::unexpected(initialised.error());
    }
    for (std::string& script : plugin->page_scripts()) {
      app->plugin_scripts_.push_back({std::move(script), platform::InjectionFrames::kTopFrameOnly});
    }
  }
  return app;
}

// Members are initialised in declaration order, so key_ must stay declared before bridge_scripts_,
// which reads it.
App::App(Passkey, platform::Platform& platform, InvokeKey key, std::vector<std::unique_ptr<Plugin>> plugins,
         SetupHook hook, ShellContext context, platform::EngineSetup engine)
    : platform_(platform),
      key_(std::move(key)),
      plugins_(std::move(plugins)),
      hook_(std::move(hook)),
      context_(std::move(context)),
      engine_(std::move(engine)),
      bridge_scripts_(BridgeScripts::render(key_.reveal())) {}

void App::install_bridge() {
  // Both schemes exist before any web view; pages on them count as local callers.
  std::vector<std::string> schemes = {"ipc", "shell"};
  router_ = std::make_unique<CommandRouter>(*this, key_, context_.permissions, plugins_, schemes);
  // The handlers capture this, which holds because the App lives on the heap and cannot be copied.
  engine_.schemes.emplace_back("ipc",
                               [this](platform::SchemeRequest request, platform::SchemeResponder respond) {
                                 router_->on_scheme_request(std::move(request), std::move(respond));
                               });
  engine_.schemes.emplace_back("shell", not_found());
  engine_.message_handler.emplace(
      "ipc", [this](platform::ScriptMessage message) { router_->on_script_message(std::move(message)); });
}

int App::run() {
  // Moves engine_ away, so run() works once, and schemes must be registered before it.
  return platform_.run(
      std::move(engine_), [this] { on_ready(); },
      [this](std::vector<std::string> args) { on_launch_arguments(args); });
}

void App::on_ready() {
  if (!hook_) {
    return;
  }
  if (auto done = hook_(*this); !done) {
    exit_fatally("Failed to setup app: " + done.error().message);
  }
}

void App::on_launch_arguments(const std::vector<std::string>& args) {
  for (const auto& plugin : plugins_) {
    plugin->on_launch_arguments(*this, args);
  }
}

Result<> App::create_window(platform::WindowSettings settings) {
  // Everything that can reach the bridge goes into the top frame only, so no frame of another origin ever
  // holds the invoke key.
  std::vector<platform::UserScript> scripts = bridge_scripts_.for_webview(settings.label, settings.label);
  // Plugin scripts are copied because later windows need them again; the window's own are moved.
  scripts.insert(scripts.end(), plugin_scripts_.begin(), plugin_scripts_.end());
  scripts.insert(scripts.end(), std::make_move_iterator(settings.user_scripts.begin()),
                 std::make_move_iterator(settings.user_scripts.end()));
  settings.user_scripts = std::move(scripts);
  return platform_.create_window(settings);
}

}  // namespace larkmoor
