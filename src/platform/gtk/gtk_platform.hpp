// The Linux platform: GTK 3 + WebKitGTK 4.1. This header stays free of GTK types so that code above the
// platform layer can create the backend without seeing GTK.
#pragma once

#include <memory>
#include <span>

#include "platform/platform.hpp"

namespace larkmoor::platform {

// `args` is the process's argv; a later launch of the same application hands its own args to this one.
[[nodiscard]] std::unique_ptr<Platform> create_gtk_platform(std::span<char*> args);

}  // namespace larkmoor::platform
