// The tray on Linux: a StatusNotifierItem (libayatana-appindicator3), whose menu travels over D-Bus
// (com.canonical.dbusmenu) to whatever panel shows it.
#pragma once

#include "base/result.hpp"
#include "platform/platform.hpp"

namespace larkmoor::platform::gtk {

// Creates the indicator and its menu; they stay until the process ends.
[[nodiscard]] Result<> create_status_notifier(TraySettings settings);

}  // namespace larkmoor::platform::gtk
