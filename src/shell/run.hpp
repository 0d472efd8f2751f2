// The shell's entry operation.
#pragma once

namespace larkmoor {

// Proves the configured URLs, assembles the application and hands the main thread to the event loop.
// Returns the process exit status once the loop has ended.
int run();

}  // namespace larkmoor
