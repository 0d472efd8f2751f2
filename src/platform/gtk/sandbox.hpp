// The engine's own sandbox for its web processes (bubblewrap), turned on where this machine can run it.
#pragma once

#include <webkit2/webkit2.h>

#include <expected>
#include <future>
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

// The run of bubblewrap above, started now on a thread of its own, so that it takes place while the rest of
// start-up does; the answer is waited for when the engine needs it.
class SandboxCheck {
 public:
  SandboxCheck();

  // The answer, waiting for the run if it is still going; main thread.
  [[nodiscard]] std::expected<void, SandboxProblem> result();

 private:
  std::future<std::expected<void, SandboxProblem>> probe_;
};

// Sandboxes the context's web processes when the check passes. Otherwise they run without it: that is said in
// one line on standard error, and the problem is returned for the window to show. Must run before the
// context's first web process.
[[nodiscard]] std::optional<SandboxProblem> sandbox_web_processes(WebKitWebContext* context,
                                                                  SandboxCheck& check);

}  // namespace larkmoor::platform::gtk
