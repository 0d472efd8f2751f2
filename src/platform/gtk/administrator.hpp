// Running a command with administrator rights through polkit's pkexec, which asks the user (through the
// desktop's authentication agent) before it runs anything.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace larkmoor::platform::gtk {

// Main thread only; never blocks it. `finished` runs there with true when the command ran and exited with
// status 0, false when the user cancelled, pkexec is missing or the command failed.
void run_with_pkexec(const std::vector<std::string>& command, std::function<void(bool)> finished);

}  // namespace larkmoor::platform::gtk
