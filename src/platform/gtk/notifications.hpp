// Desktop notifications on Linux: the freedesktop Notifications service on the session bus, spoken to over
// GDBus without blocking. Calls are asynchronous with a time limit, so a service that is missing or never
// answers costs one pending call for a bounded time and no thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/platform.hpp"

typedef struct _GDBusConnection GDBusConnection;

namespace larkmoor::platform::gtk {

class Notifications {
 public:
  // How long a Notify call may wait for the service before it is given up.
  static constexpr int kCallTimeoutMs = 5000;
  // The longest title and text handed to the service, in bytes (cut at a character's boundary): what a page
  // sends is not bounded otherwise.
  static constexpr std::size_t kMaxTitleBytes = 1024;
  static constexpr std::size_t kMaxBodyBytes = 16 * 1024;

  // Names one notification shown, for withdraw().
  using Handle = std::uint64_t;
  // What shown notifications leave behind; shared with the calls in flight.
  struct State;

  Notifications();
  ~Notifications();
  Notifications(const Notifications&) = delete;
  Notifications& operator=(const Notifications&) = delete;

  // Main thread only. Without a bus the notification is dropped. `on_activated` runs when the user clicks
  // it, a button's `on_pressed` when the user presses that button, `on_closed` (when given) when the service
  // says it went (expired, dismissed); at most one of them, and none after withdraw().
  Handle show(GDBusConnection* bus, const DesktopNotification& notification,
              std::function<void()> on_activated, std::function<void()> on_closed = {});

  // Takes the notification off the desktop, also when the service has not answered the Notify call yet.
  // Main thread only.
  void withdraw(Handle handle);

 private:
  void subscribe(GDBusConnection* bus);
  std::shared_ptr<State> state_;
};

}  // namespace larkmoor::platform::gtk
