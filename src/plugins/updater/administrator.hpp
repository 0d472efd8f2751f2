// Administrator rights for an installing thread: the platform's prompt runs on the main thread while the
// installer waits for the user's answer.
#pragma once

#include <stop_token>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace larkmoor {

// Runs `command` with administrator rights through `platform` and waits for the outcome; false when the user
// cancelled, the command failed, or `stop` was requested first (the application is ending).
[[nodiscard]] bool run_as_administrator(platform::Platform& platform, std::vector<std::string> command,
                                        const std::stop_token& stop);

}  // namespace larkmoor
