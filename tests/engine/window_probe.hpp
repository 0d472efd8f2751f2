// What GTK's own widgets say, for checks a page cannot make itself. Main thread.
#pragma once

#include <cstddef>

namespace larkmoor::engine_test {

// How many web views are mapped in the process's windows: the page's own, and the web inspector's while it
// is open (docked in the window or in a window of its own).
[[nodiscard]] std::size_t mapped_web_views();

}  // namespace larkmoor::engine_test
