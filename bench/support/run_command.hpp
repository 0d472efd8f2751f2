// Running a command-line tool as a benchmark's baseline: found on the search path, its standard streams on
// /dev/null, waited for.
#pragma once

#include <string>
#include <vector>

namespace larkmoor::bench {

// True when the command ran and exited with status 0.
[[nodiscard]] bool run_command(std::vector<std::string> args);

}  // namespace larkmoor::bench
