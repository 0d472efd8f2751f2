// The start-up hook: runs once on the main thread when the event loop is ready and creates everything the
// user sees, in order. The first step that fails ends the hook with its error.
#pragma once

#include <string>

#include "app/app.hpp"
#include "base/result.hpp"

namespace larkmoor {

[[nodiscard]] Result<> setup_shell(App& app, const std::string& descriptor);

}  // namespace larkmoor
