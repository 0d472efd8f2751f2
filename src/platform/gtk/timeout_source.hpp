// A GLib timeout on the main context, owned: removed when its owner goes or when it is started again.
//
//   TimeoutSource timer;
//   timer.start(5s, on_due, self);   // on_due calls timer.fired() and returns G_SOURCE_REMOVE
#pragma once

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace larkmoor::platform::gtk {

class TimeoutSource {
 public:
  TimeoutSource() = default;
  TimeoutSource(const TimeoutSource&) = delete;
  TimeoutSource& operator=(const TimeoutSource&) = delete;
  ~TimeoutSource() { cancel(); }

  void start(std::chrono::milliseconds delay, GSourceFunc callback, gpointer data) {
    cancel();
    const auto milliseconds = std::clamp<std::chrono::milliseconds::rep>(delay.count(), 0, G_MAXINT);
    id_ = g_timeout_add(static_cast<guint>(milliseconds), callback, data);
  }
  void cancel() {
    if (id_ != 0) {
      g_source_remove(std::exchange(id_, 0));
    }
  }
  // The callback ran and ends its source itself (G_SOURCE_REMOVE).
  void fired() { id_ = 0; }

 private:
  guint id_ = 0;
};

}  // namespace larkmoor::platform::gtk
