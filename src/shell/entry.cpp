/*
 * Runs the shell on a GTK platform that lives until run_shell returns.
 */
#include "platform/gtk/gtk_platform.hpp"
#include "shell/run.hpp"

namespace larkmoor {

int run(std::span<char*> args) {
  const auto platform = platform::create_gtk_platform(args);
  return run_shell(*platform);
}

}  // namespace larkmoor
