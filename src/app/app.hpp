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
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/download_notifications.hpp"
#include "app/resource_table.hpp"
#include "base/result.hpp"
#include "base/task_pool.hpp"
#include "bridge/channel.hpp"
#include "bridge/command_router.hpp"
#include "bridge/events/event_bus.hpp"
#include "bridge/invoke_key.hpp"
#include "bridge/page_scripts.hpp"
#include "bridge/plugin.hpp"
#include "bridge/shell_context.hpp"
#include "platform/platform.hpp"

namespace larkmoor {

using SetupHook = std::function<Result<>(App&)>;
// A launch's raw arguments, the program's name first.
using LaunchListener = std::function<void(App&, const std::vector<std::string>& args)>;

// Answers one request on the app protocol ("shell") for a web view created on `creation_url`.
using AppProtocolHandler = std::function<platform::SchemeResponse(App&, const platform::SchemeRequest&,
                                                                  std::string_view creation_url)>;

// The version of the window shell itself (what pages get from "plugin:app|shell_version").
inline constexpr std::string_view kWindowShellVersion = "0.1.0";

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
  // Stops the plugins' background work first, while everything it may use is still there.
  ~App();

  // Runs the event loop until the application ends; returns the process exit status. A failing start-up
  // hook stops the process with "Failed to setup app: " and the hook's error.
  int run();

  // Creates a web-view window; the bridge's and the plugins' page scripts come before the window's own.
  Result<> create_window(platform::WindowSettings settings);

  [[nodiscard]] platform::Platform& platform() { return platform_; }
  [[nodiscard]] const ShellContext& context() const { return context_; }

  // Whether the document at `page_url` in window `label` is a local page that `command` is granted to,
  // and so has the page scripts made for that command's callers. Main thread.
  [[nodiscard]] bool local_page_granted(std::string_view command, std::string_view label,
                                        std::string_view page_url) const;

  // The plugin registered under `name`, or null.
  [[nodiscard]] Plugin* plugin(std::string_view name) const;

  // The resource table of one web view (made on first use). Thread-safe.
  [[nodiscard]] ResourceTable& resources(const std::string& webview_label);
  [[nodiscard]] ChannelDataQueue& channel_data() { return channel_data_; }
  // Events between native code and pages. Thread-safe.
  [[nodiscard]] EventBus& events() { return events_; }
  // A channel to page callback `id` in the web view `webview_label`.
  [[nodiscard]] Channel channel(std::uint32_t id, std::string webview_label);

 private:
  friend class AppBuilder;
  void install_bridge();
  void on_ready();
  void on_launch_arguments(const std::vector<std::string>& args);
  void on_window_event(const platform::WindowEvent& event);
  bool on_new_window_request(const platform::NewWindowRequest& request);
  void on_download_finished(platform::DownloadOutcome outcome, const NotificationIdentity& identity);
  std::vector<platform::UserScript> plugin_scripts_for(const std::string& label) const;

  platform::Platform& platform_;
  InvokeKey key_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupHook hook_;
  ShellContext context_;
  platform::EngineSetup engine_;
  BridgeScripts bridge_scripts_;
  std::vector<PageScript> plugin_scripts_;
  std::vector<platform::SchemeRoute> extra_schemes_;
  AppProtocolHandler app_protocol_;
  std::vector<std::function<void(const platform::WindowEvent&)>> window_listeners_;
  std::vector<LaunchListener> later_launch_listeners_;
  bool launched_ = false;  // the process's own launch has been handed over; main thread only
  std::map<std::string, std::string, std::less<>> creation_urls_;  // by web view label; main thread only
  DownloadNoticeBatch download_notices_;                           // main thread only
  ChannelDataQueue channel_data_;
  EventBus events_;
  std::mutex resources_mutex_;
  std::map<std::string, std::unique_ptr<ResourceTable>, std::less<>> resources_;
  std::unique_ptr<CommandRouter> router_;
  // Commands and app-protocol answers run here, off the main thread. Joined before anything they use goes
  // away.
  TaskPool workers_{2};
  // Messages of the message transport are decoded here, in the order they came, so that neither the window
  // nor the commands wait for a large one. Last, so that what it still holds is decoded and handed to the
  // workers before they are joined.
  TaskPool message_decoder_{1};
};

class AppBuilder {
 public:
  // Creates the builder with its defaults and makes this launch's invoke key; fails when the system's
  // entropy source does.
  [[nodiscard]] static Result<AppBuilder> create(platform::Platform& platform);

  AppBuilder& plugin(std::unique_ptr<Plugin> plugin);
  AppBuilder& setup(SetupHook hook);
  // Serves the app protocol "shell" (without one it answers 404).
  AppBuilder& app_protocol(AppProtocolHandler handler);
  // Serves another custom scheme in every web view; its pages count as local callers.
  // `reads_body` decides which requests' bodies are read (see platform::SchemeBodyGate); none without it.
  AppBuilder& register_uri_scheme(std::string scheme, platform::SchemeHandler handler,
                                  platform::SchemeBodyGate reads_body = {});
  // Trusts one PEM certificate for one host name: loopback stand-ins of the product in local builds.
  AppBuilder& trust_certificate(std::string pem, std::string host);
  // Keeps the web views' cookies and storage across launches, in a folder named by the application's
  // identifier.
  AppBuilder& persist_website_data();
  // The pages the shell's own pages may stand for when they cannot be shown, and that it loads again by
  // itself (see platform::EngineSetup::recoverable_page); none without it.
  AppBuilder& recoverable_pages(std::function<bool(std::string_view url)> admits);
  // Which of the pages' requests for a new window open a page window of the platform's (see
  // platform::EngineSetup::opens_page_window); the rest go to the plugins as before. None without it.
  AppBuilder& page_windows(std::function<bool(const platform::NewWindowRequest&)> admits);
  // Lets local pages open the web inspector (developer builds).
  AppBuilder& developer_tools(bool enabled);
  // Decides what pages ask the engine for (camera, notifications, ...: platform::PermissionRequest), tells
  // pages how each stands (`query`), and names the origins whose notifications are shown without asking.
  // Without it every request is denied.
  AppBuilder& permission_requests(
      std::function<void(const platform::PermissionRequest&, platform::PermissionAnswer)> decide,
      std::function<platform::PermissionState(std::string_view, platform::PagePermission)> query,
      std::vector<std::string> notification_origins);
  // Hears the user allow or block a permission again from the window (platform::PermissionChange).
  AppBuilder& permission_changes(std::function<void(const platform::PermissionChange&)> listener);
  // Decides which downloads pages start are saved (platform::DownloadRequest). Without it every download
  // is refused.
  AppBuilder& download_requests(
      std::function<void(const platform::DownloadRequest&, platform::DownloadAnswer)> decide);
  // Gives pages the engine's stand-in camera and microphone (tests).
  AppBuilder& mock_capture_devices(bool enabled);
  // Tells `listener` every window event, on the main thread, after the application's own handling.
  AppBuilder& window_events(std::function<void(const platform::WindowEvent&)> listener);
  // Tells `listener` the arguments of every launch after the first (a launch while the application runs hands
  // them over and ends), on the main thread, after the plugins have had them.
  AppBuilder& later_launches(LaunchListener listener);
  // Which pages a window may go to when a link or a file is dropped onto it (platform::EngineSetup::
  // admits_dropped_link); without it no drop navigates.
  AppBuilder& dropped_links(std::function<bool(std::string_view url)> admits);

  // Initialises the plugins in registration order with their settings from the context.
  [[nodiscard]] Result<std::unique_ptr<App>> build(ShellContext context) &&;

 private:
  AppBuilder(platform::Platform& platform, InvokeKey key) : platform_(&platform), key_(std::move(key)) {}
  platform::Platform* platform_;
  InvokeKey key_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupHook hook_;
  std::optional<std::pair<std::string, std::string>> trusted_certificate_;
  bool persist_website_data_ = false;
  std::function<bool(std::string_view)> recoverable_page_;
  std::function<bool(const platform::NewWindowRequest&)> page_windows_;
  bool developer_tools_ = false;
  bool mock_capture_devices_ = false;
  std::function<void(const platform::PermissionRequest&, platform::PermissionAnswer)> permission_requests_;
  std::function<platform::PermissionState(std::string_view, platform::PagePermission)> permission_query_;
  std::vector<std::string> notification_origins_;
  std::function<void(const platform::PermissionChange&)> permission_changes_;
  std::function<void(const platform::DownloadRequest&, platform::DownloadAnswer)> download_requests_;
  std::vector<std::function<void(const platform::WindowEvent&)>> window_listeners_;
  std::vector<LaunchListener> later_launch_listeners_;
  std::function<bool(std::string_view)> admits_dropped_link_;
  std::vector<platform::SchemeRoute> extra_schemes_;
  AppProtocolHandler app_protocol_;
};

}  // namespace larkmoor
