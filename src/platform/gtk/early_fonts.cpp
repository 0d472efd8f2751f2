#include "platform/gtk/early_fonts.hpp"

#include <pango/pangocairo.h>

namespace larkmoor::platform::gtk {

void start_reading_fonts() {
  // The default map belongs to the calling thread and lives with it; GTK takes the same one later.
  (void)pango_cairo_font_map_get_default();
}

}  // namespace larkmoor::platform::gtk
