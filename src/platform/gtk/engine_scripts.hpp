// The scripts the GTK backend runs in pages for its own use, from src/platform/gtk/js/ (embedded at build).
#pragma once

#include <string_view>

namespace larkmoor::platform::gtk::engine_scripts {

extern const std::string_view history_verdicts;

}  // namespace larkmoor::platform::gtk::engine_scripts
