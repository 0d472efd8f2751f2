// Notifications: the page's web notification API (replaced by the notification script) turned into desktop
// notifications attributed to the application. Delivery runs on the main thread's event loop without
// blocking, after the command has answered; a click on a delivered notification calls `on_activated`.
#pragma once

#include <functional>
#include <memory>

#include "bridge/plugin.hpp"

namespace larkmoor {

[[nodiscard]] std::unique_ptr<Plugin> make_notification_plugin(std::function<void(App&)> on_activated);

}  // namespace larkmoor
