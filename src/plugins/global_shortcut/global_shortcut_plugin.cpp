/*
 * Keeps the table of global shortcuts and registers them with the platform for native code.
 * Callers go through register_global_shortcut, which looks the plugin up by name and hands over to
 * add; that asks the platform first and records the shortcut only on success. Pages can merely
 * query the table, as their other commands are recognised but answered with an error.
 */
#include "plugins/global_shortcut/global_shortcut_plugin.hpp"

#include <map>
#include <mutex>

#include "bridge/command_args.hpp"
#include "plugins/core/command_table.hpp"

namespace larkmoor {
namespace {

class GlobalShortcutPlugin final : public Plugin {
 public:
  [[nodiscard]] std::string_view name() const override { return "global-shortcut"; }

  [[nodiscard]] bool has_command(std::string_view command) const override {
    return command == "register" || command == "unregister" || command == "unregister_all" ||
           command == "is_registered";
  }

  void run_command(App& /*app*/, CommandCall call) override {
    if (call.name == "is_registered") {
      auto shortcut = argument<std::string>(call, "shortcut");
      if (!shortcut) {
        call.respond(ipc::invoke_error(shortcut.error()));
        return;
      }
      const std::lock_guard lock(mutex_);
      // The text is compared as written: after "super+KeyK" is registered, "Super+KeyK" is still
      // reported as absent.
      call.respond(ok(table_.contains(*shortcut)));
      return;
    }
    // Shortcuts belong to the shell; pages may not add or take them away.
    call.respond(ipc::invoke_error("global shortcuts cannot be changed from a page"));
  }

  Result<> add(App& app, std::string text, const platform::HotKey& key, ShortcutHandler handler) {
    // The callback owns a copy of the handler, so a key press needs neither the table nor its
    // lock. It holds the App by reference, which must therefore outlive the registration.
    auto registered = app.platform().register_hot_key(
        key, [&app, handler](platform::KeyState state) { handler(app, state); });
    if (!registered) {
      return registered;
    }
    const std::lock_guard lock(mutex_);
    // A text already in the table keeps one entry, whose handler is replaced.
    table_.insert_or_assign(std::move(text), std::move(handler));
    return {};
  }

 private:
  std::mutex mutex_;
  std::map<std::string, ShortcutHandler, std::less<>> table_;
};

}  // namespace

std::unique_ptr<Plugin> make_global_shortcut_plugin() {
  return std::make_unique<GlobalShortcutPlugin>();
}

Result<> register_global_shortcut(App& app, std::string text, const platform::HotKey& key,
                                  ShortcutHandler handler) {
  // The cast gives null both for an absent plugin and for one of another type under that name.
  auto* facility = dynamic_cast<GlobalShortcutPlugin*>(app.plugin("global-shortcut"));
  if (facility == nullptr) {
    return fail(ErrorCode::kUnavailable, "the global-shortcut facility is not registered");
  }
  return facility->add(app, std::move(text), key, std::move(handler));
}

}  // namespace larkmoor
