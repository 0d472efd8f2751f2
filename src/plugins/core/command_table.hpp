// A plugin made of named commands, each a function of the call. Keeps each core plugin a table.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "bridge/command_args.hpp"
#include "bridge/plugin.hpp"

namespace larkmoor {

using CommandFunction = std::function<void(App&, CommandCall)>;

class CommandTablePlugin : public Plugin {
 public:
  CommandTablePlugin(std::string name, std::map<std::string, CommandFunction, std::less<>> commands,
                     std::vector<PageScript> page_scripts = {})
      : name_(std::move(name)), commands_(std::move(commands)), page_scripts_(std::move(page_scripts)) {}

  [[nodiscard]] std::string_view name() const override { return name_; }
  [[nodiscard]] bool has_command(std::string_view command) const override {
    return commands_.contains(command);
  }
  void run_command(App& app, CommandCall call) override {
    commands_.find(call.name)->second(app, std::move(call));
  }
  [[nodiscard]] std::vector<PageScript> page_scripts() const override { return page_scripts_; }

 private:
  std::string name_;
  std::map<std::string, CommandFunction, std::less<>> commands_;
  std::vector<PageScript> page_scripts_;
};

// A command that answers at once with a value computed from the call (on the worker thread).
CommandFunction answer(std::function<ipc::InvokeResponse(App&, const CommandCall&)> compute);

// A command that acts on a window: runs `work` on the main thread with the target window's label (the
// "label" argument, or the calling window's) and answers with its result.
CommandFunction on_window(
    std::function<ipc::InvokeResponse(platform::Platform&, const std::string& label)> work);

[[nodiscard]] inline ipc::InvokeResponse ok(nlohmann::json value) {
  return ipc::InvokeOk{std::move(value)};
}

// The resource of `kind` that the argument `key` names by its id in the calling web view's table; null when
// the argument is absent or null and `required` is false. Errors are the page's.
template <typename T>
[[nodiscard]] std::expected<std::shared_ptr<T>, std::string> resource_argument(
    App& app, const CommandCall& call, std::string_view key, std::string_view kind, bool required = true) {
  auto rid = optional_argument<std::uint32_t>(call, key);
  if (!rid) {
    return std::unexpected(rid.error());
  }
  if (!*rid && required) {
    return std::unexpected("command " + call.name + " missing required key " + std::string(key));
  }
  if (!*rid) {
    return std::shared_ptr<T>();
  }
  auto resource = app.resources(call.webview_label).get(**rid, kind);
  if (!resource) {
    return std::unexpected(resource.error().message);
  }
  return std::static_pointer_cast<T>(*resource);
}

}  // namespace larkmoor
