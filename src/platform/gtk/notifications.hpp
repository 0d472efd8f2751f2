// Desktop notifications on Linux: the freedesktop Notifications service on the session bus, spoken to over
// GDBus without blocking. Calls are asynchronous with a time limit, so a service that is missing or never
// answers costs one pending call for a bounded time and no thread.
#pragma once

#include <functional>
#include <memory>

#include "platform/platform.hpp"

typedef struct _GDBusConnection GDBusConnection;

namespace larkmoor::platform::gtk {

class Notifications {
 public:
  // How long a Notify call may wait for the service before it is given up.
  static constexpr int kCallTimeoutMs = 5000;

  Notifications();
  ~Notifications();
  Notifications(const Notifications&) = delete;
  Notifications& operator=(const Notifications&) = delete;

  // Main thread only. Without a bus the notification is dropped.
  void show(GDBusConnection* bus, const DesktopNotification& notification,
            std::function<void()> on_activated);

 private:
  struct State;
  void subscribe(GDBusConnection* bus);
  std::shared_ptr<State> state_;
};

}  // namespace larkmoor::platform::gtk
