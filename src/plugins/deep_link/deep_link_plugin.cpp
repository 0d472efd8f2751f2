/*
 * Collects the URL arguments of a launch into one batch, emits it as an event and keeps it, so
 * that a page which starts listening too late can still fetch it with get_current. The scheme list
 * is filled once from the settings and only answers is_registered; it does not filter the launch
 * arguments. The mutex guards the kept batch, not the scheme list.
 */
#include "plugins/deep_link/deep_link_plugin.hpp"

#include <algorithm>
#include <mutex>
#include <optional>

#include "app/app.hpp"
#include "base/url/url.hpp"
#include "bridge/command_args.hpp"
#include "plugins/core/command_table.hpp"

namespace larkmoor {
namespace {

class DeepLinkPlugin final : public Plugin {
 public:
  [[nodiscard]] std::string_view name() const override { return "deep-link"; }

  Result<> initialize(App& /*app*/, const nlohmann::json* settings) override {
    if (settings != nullptr) {
      // A missing path yields an empty array, hence no schemes. Entries that are not strings are
      // skipped: ["a", 5] keeps "a".
      const auto schemes = settings->value("/desktop/schemes"_json_pointer, nlohmann::json::array());
      for (const auto& scheme : schemes) {
        if (scheme.is_string()) {
          schemes_.push_back(scheme.get<std::string>());
        }
      }
    }
    return {};
  }

  [[nodiscard]] bool has_command(std::string_view command) const override {
    return command == "get_current" || command == "register" || command == "unregister" ||
           command == "is_registered";
  }

  void run_command(App& /*app*/, CommandCall call) override {
    if (call.name == "get_current") {
      const std::lock_guard lock(mutex_);
      // Null until a launch has brought at least one link.
      call.respond(ok(current_ ? nlohmann::json(*current_) : nlohmann::json()));
      return;
    }
    auto protocol = argument<std::string>(call, "protocol");
    if (!protocol) {
      call.respond(ipc::invoke_error(protocol.error()));
    } else if (call.name == "is_registered") {
      // An exact, case-sensitive comparison with the configured list; the system is not asked.
      call.respond(ok(std::ranges::find(schemes_, *protocol) != schemes_.end()));
    } else {
      // The desktop entry declares the schemes when the application is installed; nothing changes at run
      // time.
      call.respond(ipc::invoke_error(
          "URL schemes are registered by the application's desktop entry, not at run time"));
    }
  }

  // Every launch's arguments after the program name that are URLs form one batch, in order, as given.
  void on_launch_arguments(App& app, const std::vector<std::string>& args) override {
    std::vector<std::string> batch;
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (const auto link = url::parse(args[i])) {
        batch.push_back(link->serialize());
      }
    }
    // A launch without links emits nothing and leaves the earlier batch in place.
    if (batch.empty()) {
      return;
    }
    // The event needs the batch before the move below empties it. The mutex is not yet held, so a
    // listener that runs get_current at once does not lock it twice.
    app.events().emit(kDeepLinkEvent, nlohmann::json(batch));
    const std::lock_guard lock(mutex_);
    current_ = std::move(batch);
  }

 private:
  std::vector<std::string> schemes_;
  std::mutex mutex_;
  std::optional<std::vector<std::string>> current_;
};

}  // namespace

std::unique_ptr<Plugin> make_deep_link_plugin() {
  return std::make_unique<DeepLinkPlugin>();
}

}  // namespace larkmoor
