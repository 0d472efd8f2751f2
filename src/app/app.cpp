#include "app/app.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/application_menu.hpp"
#include "app/download_notifications.hpp"
#include "base/fatal.hpp"
#include "bridge/events/builtin_events.hpp"
#include "bridge/ipc/decode.hpp"
#include "plugins/core/core_plugins.hpp"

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
  AppBuilder builder(platform, std::move(*key));
  builder.plugins_ = make_core_plugins();
  return builder;
}

AppBuilder& AppBuilder::app_protocol(AppProtocolHandler handler) {
  app_protocol_ = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::register_uri_scheme(std::string scheme, platform::SchemeHandler handler,
                                            platform::SchemeBodyGate reads_body) {
  extra_schemes_.push_back({std::move(scheme), std::move(handler), std::move(reads_body)});
  return *this;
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

AppBuilder& AppBuilder::persist_website_data() {
  persist_website_data_ = true;
  return *this;
}

AppBuilder& AppBuilder::recoverable_pages(std::function<bool(std::string_view url)> admits) {
  recoverable_page_ = std::move(admits);
  return *this;
}

AppBuilder& AppBuilder::page_windows(std::function<bool(const platform::NewWindowRequest&)> admits) {
  page_windows_ = std::move(admits);
  return *this;
}

AppBuilder& AppBuilder::developer_tools(bool enabled) {
  developer_tools_ = enabled;
  return *this;
}

AppBuilder& AppBuilder::permission_requests(
    std::function<void(const platform::PermissionRequest&, platform::PermissionAnswer)> decide,
    std::function<platform::PermissionState(std::string_view, platform::PagePermission)> query,
    std::vector<std::string> notification_origins) {
  permission_requests_ = std::move(decide);
  permission_query_ = std::move(query);
  notification_origins_ = std::move(notification_origins);
  return *this;
}

AppBuilder& AppBuilder::permission_changes(std::function<void(const platform::PermissionChange&)> listener) {
  permission_changes_ = std::move(listener);
  return *this;
}

AppBuilder& AppBuilder::download_requests(
    std::function<void(const platform::DownloadRequest&, platform::DownloadAnswer)> decide) {
  download_requests_ = std::move(decide);
  return *this;
}

AppBuilder& AppBuilder::mock_capture_devices(bool enabled) {
  mock_capture_devices_ = enabled;
  return *this;
}

AppBuilder& AppBuilder::window_events(std::function<void(const platform::WindowEvent&)> listener) {
  window_listeners_.push_back(std::move(listener));
  return *this;
}

AppBuilder& AppBuilder::later_launches(LaunchListener listener) {
  later_launch_listeners_.push_back(std::move(listener));
  return *this;
}

AppBuilder& AppBuilder::dropped_links(std::function<bool(std::string_view url)> admits) {
  admits_dropped_link_ = std::move(admits);
  return *this;
}

Result<std::unique_ptr<App>> AppBuilder::build(ShellContext context) && {
  platform::EngineSetup engine;
  engine.application_id = context.config.identifier;
  engine.application_name = context.config.product_name.value_or(context.package_info.name);
  engine.trusted_certificate = std::move(trusted_certificate_);
  if (persist_website_data_) {
    engine.website_data_folder = context.config.identifier;
  }
  engine.recoverable_page = std::move(recoverable_page_);
  engine.opens_page_window = std::move(page_windows_);
  engine.developer_tools = developer_tools_;
  engine.on_permission_request = std::move(permission_requests_);
  engine.on_permission_query = std::move(permission_query_);
  engine.notification_origins = std::move(notification_origins_);
  engine.on_permission_change = std::move(permission_changes_);
  engine.mock_capture_devices = mock_capture_devices_;
  engine.on_download_request = std::move(download_requests_);
  engine.admits_dropped_link = std::move(admits_dropped_link_);
  engine.application_menu = default_application_menu(context.package_info, engine.application_name);
  if (context.default_window_icon.width > 0) {
    engine.default_icon = context.default_window_icon;
  }
  auto app = std::make_unique<App>(App::Passkey(), *platform_, std::move(key_), std::move(plugins_),
                                   std::move(hook_), std::move(context), std::move(engine));
  app->extra_schemes_ = std::move(extra_schemes_);
  app->app_protocol_ = std::move(app_protocol_);
  app->window_listeners_ = std::move(window_listeners_);
  app->later_launch_listeners_ = std::move(later_launch_listeners_);
  app->install_bridge();
  for (const auto& plugin : app->plugins_) {
    if (auto initialised = plugin->initialize(*app, app->context_.config.plugin_settings(plugin->name()));
        !initialised) {
      return std::unexpected(initialised.error());
    }
    for (PageScript& script : plugin->page_scripts()) {
      app->plugin_scripts_.push_back(std::move(script));
    }
  }
  return app;
}

App::App(Passkey, platform::Platform& platform, InvokeKey key, std::vector<std::unique_ptr<Plugin>> plugins,
         SetupHook hook, ShellContext context, platform::EngineSetup engine)
    : platform_(platform),
      key_(std::move(key)),
      plugins_(std::move(plugins)),
      hook_(std::move(hook)),
      context_(std::move(context)),
      engine_(std::move(engine)),
      bridge_scripts_(BridgeScripts::render(key_.reveal())),
      events_(
          [&platform](const std::string& webview_label, std::string script) {
            platform::evaluate_script_later(platform, webview_label, std::move(script));
          },
          [&platform](std::function<void()> task) { platform.post_to_main_thread(std::move(task)); }) {}

App::~App() {
  for (const auto& plugin : plugins_) {
    plugin->stop();
  }
}

void App::install_bridge() {
  // Both schemes exist before any web view. Pages of the app protocol and of the extra schemes count as local
  // callers; the ipc scheme only answers commands, and a document loaded from it (any page can navigate
  // there) is nobody's local page.
  std::vector<std::string> schemes = {"shell"};
  for (const platform::SchemeRoute& route : extra_schemes_) {
    schemes.push_back(route.scheme);
  }
  router_ = std::make_unique<CommandRouter>(
      platform_, [this](Plugin& plugin, CommandCall call) { plugin.run_command(*this, std::move(call)); },
      key_, context_.permissions, plugins_, schemes, workers_, message_decoder_);
  engine_.schemes.push_back(
      {"ipc",
       [this](platform::SchemeRequest request, platform::SchemeResponder respond) {
         router_->on_scheme_request(std::move(request), std::move(respond));
       },
       [this](const platform::SchemeRequest& head) { return router_->reads_body(head); }});
  // The app protocol never reads a body.
  if (app_protocol_) {
    engine_.schemes.push_back(
        {"shell",
         [this](platform::SchemeRequest request, platform::SchemeResponder respond) {
           const auto url = creation_urls_.find(request.webview_label);
           std::string creation_url = url == creation_urls_.end() ? std::string() : url->second;
           // Decompressing and rewriting take time; a page that asks for a thousand images must not stall the
           // window meanwhile.
           workers_.post(
               [this, request = std::move(request), creation_url = std::move(creation_url),
                respond = std::move(respond)] { respond(app_protocol_(*this, request, creation_url)); });
         },
         {}});
  } else {
    engine_.schemes.push_back({"shell", not_found(), {}});
  }
  for (auto& scheme : extra_schemes_) {
    engine_.schemes.push_back(std::move(scheme));
  }
  extra_schemes_.clear();
  engine_.on_window_event = [this](platform::WindowEvent event) { on_window_event(event); };
  engine_.on_new_window_request = [this](const platform::NewWindowRequest& request) {
    return on_new_window_request(request);
  };
  engine_.on_download_finished =
      [this, identity = NotificationIdentity{engine_.application_name, context_.config.identifier}](
          platform::DownloadOutcome outcome) { on_download_finished(std::move(outcome), identity); };
  engine_.max_request_body = ipc::kMaxRequestBody;
  engine_.max_message_length = ipc::kMaxMessageLength;
  engine_.message_handler.emplace(
      "ipc", [this](platform::ScriptMessage message) { router_->on_script_message(std::move(message)); });
}

Plugin* App::plugin(std::string_view name) const {
  for (const auto& plugin : plugins_) {
    if (plugin->name() == name) {
      return plugin.get();
    }
  }
  return nullptr;
}

ResourceTable& App::resources(const std::string& webview_label) {
  const std::lock_guard lock(resources_mutex_);
  auto& table = resources_[webview_label];
  if (!table) {
    table = std::make_unique<ResourceTable>();
  }
  return *table;
}

Channel App::channel(std::uint32_t id, std::string webview_label) {
  platform::Platform& platform = platform_;
  return Channel(id, webview_label, channel_data_, [&platform, label = webview_label](std::string script) {
    platform::evaluate_script_later(platform, label, std::move(script));
  });
}

int App::run() {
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

void App::on_window_event(const platform::WindowEvent& event) {
  using Kind = platform::WindowEvent::Kind;
  emit_window_event(events_, event);
  // What was kept for a page goes with it: its queued channel data, its listeners and the objects it made
  // (images, menus, tray icons, update downloads).
  if (event.kind == Kind::kDocumentCommitted || event.kind == Kind::kDestroyed) {
    channel_data_.forget(event.label);
    events_.forget_page(event.label);
    resources(event.label).close_all();
  }
  for (const auto& listener : window_listeners_) {
    listener(event);
  }
}

void App::on_download_finished(platform::DownloadOutcome outcome, const NotificationIdentity& identity) {
  using Clock = DownloadNoticeBatch::Clock;
  const Clock::time_point now = Clock::now();
  const DownloadNoticeBatch::Due due = download_notices_.add(std::move(outcome), now);
  platform_.post_after(
      std::chrono::ceil<std::chrono::milliseconds>(due.at - now), [this, identity, ticket = due.ticket] {
        const std::vector<platform::DownloadOutcome> outcomes = download_notices_.take(ticket);
        notify_download_outcomes(platform_, identity, outcomes);
      });
}

bool App::on_new_window_request(const platform::NewWindowRequest& request) {
  return std::ranges::any_of(
      plugins_, [&](const auto& plugin) { return plugin->on_new_window_request(*this, request); });
}

bool App::local_page_granted(std::string_view command, std::string_view label,
                             std::string_view page_url) const {
  return router_->is_local_page(page_url) && router_->grants_local_pages(command, label);
}

void App::on_launch_arguments(const std::vector<std::string>& args) {
  for (const auto& plugin : plugins_) {
    plugin->on_launch_arguments(*this, args);
  }
  // The platform hands over the process's own launch first.
  if (std::exchange(launched_, true)) {
    for (const LaunchListener& listener : later_launch_listeners_) {
      listener(*this, args);
    }
  }
}

std::vector<platform::UserScript> App::plugin_scripts_for(const std::string& label) const {
  std::vector<platform::UserScript> scripts;
  for (const PageScript& script : plugin_scripts_) {
    if (script.for_callers_of.empty()) {
      scripts.push_back({script.source, platform::InjectionFrames::kTopFrameOnly, {}});
    } else if (router_->grants_local_pages(script.for_callers_of, label)) {
      scripts.push_back(
          {script.source, platform::InjectionFrames::kTopFrameOnly, router_->local_page_patterns()});
    }
  }
  return scripts;
}

Result<> App::create_window(platform::WindowSettings settings) {
  // Everything that can reach the bridge goes into the top frame only, so no frame of another origin ever
  // holds the invoke key.
  std::vector<platform::UserScript> scripts = bridge_scripts_.for_webview(settings.label, settings.label);
  std::ranges::move(plugin_scripts_for(settings.label), std::back_inserter(scripts));
  scripts.insert(scripts.end(), std::make_move_iterator(settings.user_scripts.begin()),
                 std::make_move_iterator(settings.user_scripts.end()));
  settings.user_scripts = std::move(scripts);
  auto created = platform_.create_window(settings);
  if (created) {
    creation_urls_.insert_or_assign(settings.label, settings.url);
  }
  return created;
}

}  // namespace larkmoor
