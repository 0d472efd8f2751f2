// Start-up problems are final: there are no dialogs and nothing is retried. This is the one way the shell
// stops before (or while) its event loop comes up.
#pragma once

#include <string_view>

namespace larkmoor {

// The status for every fatal start-up stop that has no status of its own.
inline constexpr int kFatalExitStatus = 1;

// Writes "larkmoor: <message>" as one line to standard error and ends the process with `status`, without
// running static destructors or the event loop's shutdown.
[[noreturn]] void exit_fatally(std::string_view message, int status = kFatalExitStatus);

}  // namespace larkmoor
