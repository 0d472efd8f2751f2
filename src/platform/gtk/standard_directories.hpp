// The user's standard folders as GLib knows them: the XDG base directories (with their defaults when the
// variables are unset), the user directories of user-dirs.dirs, the temporary folder, and the folder of the
// running program from /proc/self/exe.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.hpp"

namespace larkmoor::platform::gtk {

// Any thread.
[[nodiscard]] std::optional<std::string> find_standard_directory(StandardDirectory which);

}  // namespace larkmoor::platform::gtk
