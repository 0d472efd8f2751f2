// Showing a file in the desktop's file manager: org.freedesktop.FileManager1's ShowItems on the session bus,
// which file managers (Nautilus, Nemo, Caja, Dolphin, Thunar, ...) offer and the bus may start. The call is
// asynchronous with a time limit; a desktop without a file manager answers at once that nobody has the name.
#pragma once

#include <functional>
#include <string>

#include "base/result.hpp"

typedef struct _GDBusConnection GDBusConnection;

namespace larkmoor::platform::gtk {

// How long the file manager may take to start and take the request.
inline constexpr int kFileManagerTimeoutMs = 10000;

// Asks the file manager to show `path` (absolute) selected in its folder. Main thread; `started` runs there
// with the outcome of the call. Without a bus it fails at once.
void show_in_file_manager(GDBusConnection* bus, const std::string& path,
                          std::function<void(Result<>)> started);

}  // namespace larkmoor::platform::gtk
