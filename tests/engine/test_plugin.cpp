#include "test_plugin.hpp"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "bridge/command_args.hpp"
#include "menu_bar_probe.hpp"
#include "plugins/core/command_table.hpp"
#include "window_probe.hpp"

namespace larkmoor::engine_test {
namespace {

// A JSON array text of exactly `size` bytes: ["aaa…"].
nlohmann::json json_of_size(std::size_t size) {
  return nlohmann::json::array({std::string(size < 4 ? 0 : size - 4, 'a')});
}

ipc::InvokeBody message_of_size(std::size_t size, bool raw) {
  if (raw) {
    return ipc::Bytes(size, 7);
  }
  // A JSON string text of exactly `size` bytes: "aaa…".
  return nlohmann::json(std::string(size < 2 ? 0 : size - 2, 'a'));
}

void stream(App& app, CommandCall call) {
  auto channel_text = argument<std::string>(call, "channel");
  auto sizes = argument<std::vector<std::size_t>>(call, "sizes");
  auto raw = optional_argument<bool>(call, "raw");
  if (!channel_text || !sizes || !raw) {
    call.respond(ipc::invoke_error(!channel_text ? channel_text.error()
                                   : !sizes      ? sizes.error()
                                                 : raw.error()));
    return;
  }
  auto id = parse_channel_argument(*channel_text);
  if (!id) {
    call.respond(ipc::invoke_error(id.error()));
    return;
  }
  Channel channel = app.channel(*id, call.webview_label);
  for (std::size_t size : *sizes) {
    channel.send(message_of_size(size, raw->value_or(false)));
  }
  channel.close();
  call.respond(ok(nullptr));
}

void open_with(App& app, CommandCall call) {
  auto url = argument<std::string>(call, "url");
  auto application = argument<std::string>(call, "app");
  if (!url || !application) {
    call.respond(ipc::invoke_error(!url ? url.error() : application.error()));
    return;
  }
  platform::Platform& platform = app.platform();
  platform.post_to_main_thread(
      [&platform, url = *url, application = *application, respond = std::move(call.respond)]() mutable {
        platform.open_uri(url, application, [respond = std::move(respond)](Result<> started) {
          respond(started ? ok(nullptr) : ipc::invoke_error(started.error().message));
        });
      });
}

// Calls whose answers the page holds back (hold) until it lets them go (release): a request's body stays in
// flight until it is answered.
class HeldCalls {
 public:
  void hold(CommandCall call) {
    const std::lock_guard lock(mutex_);
    held_.push_back(std::move(call));
  }
  std::size_t count() {
    const std::lock_guard lock(mutex_);
    return held_.size();
  }
  void release() {
    std::vector<CommandCall> calls;
    {
      const std::lock_guard lock(mutex_);
      calls.swap(held_);
    }
    for (CommandCall& call : calls) {
      const auto* bytes = std::get_if<ipc::Bytes>(&call.request.body);
      call.respond(ok(bytes != nullptr ? bytes->size() : 0));
    }
  }

 private:
  std::mutex mutex_;
  std::vector<CommandCall> held_;
};

}  // namespace

std::unique_ptr<Plugin> make_test_plugin(std::function<void(const nlohmann::json&)> on_submit) {
  auto held = std::make_shared<HeldCalls>();
  return std::make_unique<CommandTablePlugin>(
      "test",
      std::map<std::string, CommandFunction, std::less<>>{
          {"echo", answer([](App&, const CommandCall& call) {
             return ipc::InvokeResponse(ipc::InvokeOk{call.request.body});
           })},
          {"fail", answer([](App&, const CommandCall&) { return ipc::invoke_error("boom"); })},
          {"json_of_size", answer([](App&, const CommandCall& call) {
             auto size = argument<std::size_t>(call, "size");
             return size ? ok(json_of_size(*size)) : ipc::invoke_error(size.error());
           })},
          {"stream", stream},
          // After `delay` milliseconds (on its worker) the shell itself loads `url` in the window.
          {"navigate_later", answer([](App& app, const CommandCall& call) {
             auto url = argument<std::string>(call, "url");
             auto delay = argument<std::uint32_t>(call, "delay");
             if (!url || !delay) {
               return ipc::invoke_error(!url ? url.error() : delay.error());
             }
             std::this_thread::sleep_for(std::chrono::milliseconds(*delay));
             platform::Platform& platform = app.platform();
             platform.post_to_main_thread(
                 [&platform, label = call.window_label, url = *url] { (void)platform.navigate(label, url); });
             return ok(nullptr);
           })},
          // Opens `url` with the application named `app` as the opener would, without the scope:
          // answers once the launch has begun, or with the system's error text.
          {"open_with", open_with},
          // Minimises the test's window through the window manager, as a user would.
          {"minimise", answer([](App&, const CommandCall&) {
             const int status = std::system("xdotool search --name '^engine test$' windowminimize");
             return status == 0 ? ok(nullptr) : ipc::invoke_error("xdotool failed");
           })},
          // Presses "keys" (xdotool key names, one after the other) on the test's X display, as a user would.
          {"press_keys", answer([](App&, const CommandCall& call) {
             auto keys = argument<std::vector<std::string>>(call, "keys");
             if (!keys) {
               return ipc::invoke_error(keys.error());
             }
             std::string command = "xdotool key --delay 50";
             for (const std::string& key : *keys) {
               if (key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") !=
                   std::string::npos) {
                 return ipc::invoke_error("not a key name: " + key);
               }
               command += " " + key;
             }
             return std::system(command.c_str()) == 0 ? ok(nullptr) : ipc::invoke_error("xdotool failed");
           })},
          // Moves the mouse pointer to ("x", "y") on the test's X display, as a user would.
          {"move_pointer", answer([](App&, const CommandCall& call) {
             auto x = argument<int>(call, "x");
             auto y = x ? argument<int>(call, "y") : std::unexpected(x.error());
             if (!y) {
               return ipc::invoke_error(y.error());
             }
             const std::string command = "xdotool mousemove " + std::to_string(*x) + " " + std::to_string(*y);
             return std::system(command.c_str()) == 0 ? ok(nullptr) : ipc::invoke_error("xdotool failed");
           })},
          // The menu bar as the windows show it, and one of its entries chosen ("path": indexes).
          {"menu_bar", on_window([](platform::Platform&, const std::string&) { return ok(read_menu_bar()); })},
          {"web_views", on_window([](platform::Platform&, const std::string&) { return ok(mapped_web_views()); })},
          {"choose_menu_bar_entry", [](App& app, CommandCall call) {
             auto path = argument<std::vector<std::size_t>>(call, "path");
             if (!path) {
               call.respond(ipc::invoke_error(path.error()));
               return;
             }
             app.platform().post_to_main_thread([path = *path, respond = std::move(call.respond)] {
               respond(choose_menu_bar_entry(path) ? ok(nullptr) : ipc::invoke_error("no such entry"));
             });
           }},
          // Queues a payload for the calling web view as a channel would, and answers its queue id.
          {"queue", answer([](App& app, const CommandCall& call) {
             return ok(app.channel_data().push(call.webview_label, nlohmann::json("queued")));
           })},
          {"byte_length", answer([](App&, const CommandCall& call) {
             const auto* bytes = std::get_if<ipc::Bytes>(&call.request.body);
             return ok(bytes != nullptr ? bytes->size() : 0);
           })},
          {"bytes_of_size", answer([](App&, const CommandCall& call) {
             auto size = argument<std::size_t>(call, "size");
             if (!size) {
               return ipc::invoke_error(size.error());
             }
             return ipc::InvokeResponse(ipc::InvokeOk{ipc::Bytes(*size, 7)});
           })},
          {"hold", [held](App&, CommandCall call) { held->hold(std::move(call)); }},
          {"held", answer([held](App&, const CommandCall&) { return ok(held->count()); })},
          {"release", answer([held](App&, const CommandCall&) {
             held->release();
             return ok(nullptr);
           })},
          {"submit", answer([on_submit](App&, const CommandCall& call) {
             const auto* findings = std::get_if<nlohmann::json>(&call.request.body);
             on_submit(findings != nullptr ? *findings : nlohmann::json());
             return ok(nullptr);
           })},
      });
}

std::shared_ptr<const PermissionSet> with_test_grants(const PermissionSet& shell_set, bool grant_updater) {
  acl::ResolvedPermissionSet resolved = shell_set.resolved();
  const acl::CommandGrant grant{{true, {}}, {"main"}, {}, std::nullopt};
  for (const char* command :
       {"echo", "fail", "json_of_size", "stream", "queue", "navigate_later", "submit", "byte_length",
        "bytes_of_size", "open_with", "minimise", "move_pointer", "menu_bar", "choose_menu_bar_entry",
        "press_keys", "hold", "held", "release", "web_views"}) {
    resolved.allowed[std::string("plugin:test|") + command].push_back(grant);
  }
  // Granted, but no command of the test plugin serves it, and no plugin at all serves the other.
  resolved.allowed["plugin:test|not_built"].push_back(grant);
  resolved.allowed["plugin:not_built|x"].push_back(grant);
  // The updater's commands, which the shell grants to no page.
  if (grant_updater) {
    for (const char* command : {"check", "download", "install", "download_and_install"}) {
      resolved.allowed[std::string("plugin:updater|") + command].push_back(grant);
    }
  }
  // The second window of the event tests may use events too (the shell grants them to "main" only).
  const acl::CommandGrant second{{true, {}}, {"second"}, {}, std::nullopt};
  for (const char* command : {"listen", "unlisten", "emit", "emit_to"}) {
    resolved.allowed[std::string("plugin:event|") + command].push_back(second);
  }
  return std::make_shared<const PermissionSet>(shell_set.catalogue(), std::move(resolved));
}

}  // namespace larkmoor::engine_test
