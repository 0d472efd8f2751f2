// Opening a URI with another application through GIO: the default handler of its scheme, a named desktop
// entry, or a program on the search path. The launch is asynchronous and never waits for the application.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace larkmoor::platform::gtk {

// Main thread only; `started` runs there once the launch has begun or failed. The application gets
// `cache_setting` as its XDG_CACHE_HOME (none when nothing), the user's, not the shell's own.
void launch_uri(const std::string& uri, const std::optional<std::string>& application,
                const std::optional<std::string>& cache_setting, std::function<void(Result<>)> started);

}  // namespace larkmoor::platform::gtk
