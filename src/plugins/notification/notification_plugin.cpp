/*
 * Answers the page's notification commands and turns a notify record into a desktop notification.
 * The two permission commands get fixed answers, while notify decodes its options on the calling
 * thread, fills in defaults and posts the finished notification to the main thread. The plugin's
 * one field, the activation callback, is set at construction and copied into each posted task.
 */
#include "plugins/notification/notification_plugin.hpp"

#include <utility>

#include "app/app.hpp"
#include "bridge/command_args.hpp"
#include "plugins/notification/notification_data.hpp"

namespace larkmoor {

namespace notification_scripts {
extern const std::string_view notification;
}  // namespace notification_scripts

namespace {

class NotificationPlugin final : public Plugin {
 public:
  explicit NotificationPlugin(std::function<void(App&)> on_activated)
      : on_activated_(std::move(on_activated)) {}

  [[nodiscard]] std::string_view name() const override { return "notification"; }

  [[nodiscard]] std::vector<PageScript> page_scripts() const override {
    // Every call the script makes needs notify's grant; a page without it keeps the engine's own
    // Notification, which the engine's permission policy decides.
    return {{std::string(notification_scripts::notification), "plugin:notification|notify"}};
  }

  [[nodiscard]] bool has_command(std::string_view command) const override {
    return command == "notify" || command == "request_permission" || command == "is_permission_granted";
  }

  void run_command(App& app, CommandCall call) override {
    // Nothing to ask: the desktop shows every application's notifications.
    if (call.name == "request_permission") {
      call.respond(ipc::InvokeOk{"granted"});
    } else if (call.name == "is_permission_granted") {
      call.respond(ipc::InvokeOk{true});
    } else {
      // Every other name ends up here, so a command added to has_command needs its own branch
      // above.
      notify(app, std::move(call));
    }
  }

 private:
  void notify(App& app, CommandCall call) const {
    auto options = argument<nlohmann::json>(call, "options");
    if (!options) {
      call.respond(ipc::invoke_error(options.error()));
      return;
    }
    auto data = notification::decode_notification_data(*options);
    if (!data) {
      call.respond(ipc::invoke_error(invalid_args(call, "options", data.error())));
      return;
    }
    const ShellConfig& config = app.context().config;
    platform::DesktopNotification shown;
    shown.app_name = config.product_name.value_or(app.context().package_info.name);
    shown.app_icon = config.identifier;
    shown.desktop_entry = config.identifier;
    // Must follow the app_name assignment, whose value it falls back on: with product name "Notes"
    // and no title, both read "Notes". An empty title that is present stays empty.
    shown.title = data->title.value_or(shown.app_name);
    shown.body = data->body.value_or("");
    shown.sound_name = std::move(data->sound);
    // The task copies the callback, so a later click does not reach back into this plugin; `app`
    // is held by reference and must outlive both.
    app.platform().post_to_main_thread(
        [&app, shown = std::move(shown), on_activated = on_activated_]() mutable {
          app.platform().show_notification(std::move(shown), [&app, on_activated] { on_activated(app); });
        });
    // Sent once the task is queued, so success means the record was valid, not that the
    // notification appeared.
    call.respond(ipc::InvokeOk{nullptr});
  }

  std::function<void(App&)> on_activated_;
};

}  // namespace

std::unique_ptr<Plugin> make_notification_plugin(std::function<void(App&)> on_activated) {
  return std::make_unique<NotificationPlugin>(std::move(on_activated));
}

}  // namespace larkmoor
