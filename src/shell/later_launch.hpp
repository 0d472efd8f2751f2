// What a launch of the application does while it already runs (the desktop's launcher, `larkmoor` typed
// again): hands its links over, which open as incoming links do, or, with none, brings the main window back
// as it was, shown, unminimised and focused, its page not loaded again. So a window that was hidden or
// minimised is never out of reach, also on a desktop without a tray.
#pragma once

#include <string>
#include <vector>

#include "app/app.hpp"

namespace larkmoor {

// `args` are the launch's own, the program's name first. A launch with a URL among its arguments is left to
// the incoming links.
void on_later_launch(App& app, const std::vector<std::string>& args);

}  // namespace larkmoor
