// A plugin made of named commands, each a function of the call. Keeps each core plugin a table.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "app/plugin.hpp"

namespace larkmoor {

using CommandFunction = std::function<void(App&, CommandCall)>;

class CommandTablePlugin : public Plugin {
 public:
  CommandTablePlugin(std::string name, std::map<std::string, CommandFunction, std::less<>> commands,
                     std::vector<std::string> page_scripts = {})
      : name_(std::move(name)), commands_(std::move(commands)), page_scripts_(std::move(page_scripts)) {}

  [[nodiscard]] std::string_view name() const override { return name_; }
  [[nodiscard]] bool has_command(std::string_view command) const override {
    return commands_.contains(command);
  }
  void run_command(App& app, CommandCall call) override {
    commands_.find(call.name)->second(app, std::move(call));
  }
  [[nodiscard]] std::vector<PageScript> page_scripts() const override {
    std::vector<PageScript> scripts;
    for (const std::string& source : page_scripts_) {
      scripts.push_back({source, {}});
    }
    return scripts;
  }

 private:
  std::string name_;
  std::map<std::string, CommandFunction, std::less<>> commands_;
  std::vector<std::string> page_scripts_;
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

}  // namespace larkmoor
