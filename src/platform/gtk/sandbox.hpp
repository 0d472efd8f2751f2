// The engine's own sandbox for its web processes (bubblewrap), turned on where this machine can run it.
#pragma once

#include <webkit2/webkit2.h>

#include <expected>
#include <optional>
#include <string>

namespace larkmoor::platform::gtk {

// Why the engine cannot sandbox web pages on this machine, and what the user can do about it, each a phrase
// to put in a sentence ("bwrap cannot make the namespaces: ...", "allow unprivileged user namespaces ...").
struct SandboxProblem {
  std::string reason;
  std::string fix;
};

// Whether WebKit can sandbox its web processes here: its helpers at the paths it was built to run them from,
// and a short run of bubblewrap with the namespaces WebKit asks for (bounded in time). One child process;
// call it once, on the main thread, before any web view exists.
[[nodiscard]] std::expected<void, SandboxProblem> check_web_process_sandbox();

// Sandboxes the context's web processes when the check passes. Otherwise they run without it: that is said in
// one line on standard error, and the problem is returned for the window to show. Must run before the
// context's first web process.
[[nodiscard]] std::optional<SandboxProblem> sandbox_web_processes(WebKitWebContext* context);

}  // namespace larkmoor::platform::gtk
