// The native end of the command bridge: takes requests from both transports (the "ipc" scheme and the
// "ipc" message handler), checks the invoke key, classifies the caller, asks the permission set, and hands
// permitted commands to their plugin on the task pool; answers go back the way the request came.
//
// Every request from a page is hostile input: nothing here trusts the page beyond what the engine itself
// vouches for (the Origin header of a scheme request, the web view a message came from).
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/task_pool.hpp"
#include "bridge/invoke_key.hpp"
#include "bridge/ipc/invoke.hpp"
#include "bridge/permission_set.hpp"
#include "bridge/plugin.hpp"
#include "platform/platform.hpp"

namespace larkmoor {

class CommandRouter {
 public:
  // Hands a permitted call to its plugin, on a worker; the application supplies it (plugins run against the
  // application as a whole, which the router itself never needs).
  using PluginRunner = std::function<void(Plugin&, CommandCall)>;

  // `platform`, `plugins`, `permissions`, `workers` (where commands run) and `decoder` (where messages are
  // decoded, one at a time and in order) outlive the router; `custom_schemes` are the schemes registered with
  // every web view (their pages count as local).
  CommandRouter(platform::Platform& platform, PluginRunner run, const InvokeKey& key,
                std::shared_ptr<const PermissionSet> permissions,
                std::span<const std::unique_ptr<Plugin>> plugins, std::vector<std::string> custom_schemes,
                TaskPool& workers, TaskPool& decoder);

  // The "ipc" scheme: every answer carries the cross-origin headers.
  void on_scheme_request(platform::SchemeRequest request, platform::SchemeResponder respond);
  // Whether an "ipc" scheme request's body is read: only a command request that carries the launch key.
  [[nodiscard]] bool reads_body(const platform::SchemeRequest& head) const;

  // The "ipc" message handler (window.ipc.postMessage), on the main thread. A text without the launch key is
  // dropped unread; one with it is decoded on the decoder's thread.
  void on_script_message(platform::ScriptMessage message);

  // Whether the permission set grants `command` to local pages of the window `label`.
  [[nodiscard]] bool grants_local_pages(std::string_view command, std::string_view label) const;
  // Whether the document at `page_url` is a local page (served by the shell's own schemes).
  [[nodiscard]] bool is_local_page(std::string_view page_url) const;
  // Engine URL patterns ("scheme://host/*") of the local pages, for scripts meant only for them.
  [[nodiscard]] std::vector<std::string> local_page_patterns() const;

  // Decides one decoded request and eventually calls `respond` once, except when the invoke key is wrong:
  // then the request is dropped and `respond` is never called.
  void dispatch(ipc::InvokeRequest request, std::string window_label, std::string webview_label,
                std::function<void(ipc::InvokeResponse)> respond);

 private:
  Plugin* find_plugin(std::string_view name) const;
  void decode_and_dispatch(const platform::ScriptMessage& message, const url::Url& current_url);

  platform::Platform& platform_;
  PluginRunner run_;
  const InvokeKey& key_;
  std::shared_ptr<const PermissionSet> permissions_;
  std::span<const std::unique_ptr<Plugin>> plugins_;
  std::vector<std::string> custom_schemes_;
  url::Url app_url_;
  TaskPool& workers_;
  TaskPool& decoder_;
};

// The channel-data fetch command; never refused by the permission set.
inline constexpr std::string_view kFetchChannelDataCommand = "plugin:__SHELL_CHANNEL__|fetch";

}  // namespace larkmoor
