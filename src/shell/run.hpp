// The shell's entry operation.
#pragma once

#include <span>

#include "platform/platform.hpp"

namespace larkmoor {

// Proves the configured URLs, assembles the application on the GTK platform and hands the main thread to
// the event loop. `args` (the process's argv) is handed to the platform only: a later launch passes its
// product links to the running instance that way; the shell has no options of its own.
int run(std::span<char*> args);

// The same on a given platform. Returns the process exit status once the loop has ended; every start-up
// failure stops the process with its fixed message instead.
int run_shell(platform::Platform& platform);

}  // namespace larkmoor
