// The engine's own sandbox for its web processes (bubblewrap), turned on where this machine can run it.
#pragma once

#include <webkit2/webkit2.h>

#include "base/result.hpp"

namespace larkmoor::platform::gtk {

// Whether WebKit can sandbox its web processes here: its helpers at the paths it was built to run them from,
// and a short run of bubblewrap with the namespaces WebKit asks for (bounded in time). The error says why
// not. One child process; call it once, on the main thread, before any web view exists.
[[nodiscard]] Result<> check_web_process_sandbox();

// Sandboxes the context's web processes when the check passes, and otherwise says in one line on standard
// error that they run without it. Must run before the context's first web process.
void sandbox_web_processes(WebKitWebContext* context);

}  // namespace larkmoor::platform::gtk
