// The container descriptor: one line of page script that tells every page of the main window it runs
// inside the shell.
#pragma once

#include <string>

namespace larkmoor {

// window.__HALVEX_CONTAINER__ = { product: "Larkmoor", version: "0.1.0", channel: "unsigned" };
// The constants are inserted as they are: none holds a quote or a backslash.
[[nodiscard]] std::string build_container_script();

}  // namespace larkmoor
