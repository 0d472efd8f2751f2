// Pango reads the system's font configuration on a thread of its own, which it starts with the first font
// map; the first text laid out waits for that thread. In the shell that text is the main window's (menu bar,
// bars above and below the page), built right before the page's load begins, so the load waited for the
// reading (3-7 ms measured under Xvfb). Started before the application registers, the reading runs while the
// bus registration and GTK's start go on, and is done by the time the window needs it.
#pragma once

namespace larkmoor::platform::gtk {

// Makes the default font map now, which starts Pango's reading of the font configuration in the background.
// Main thread; after the locale and the cache folder are set, which the reading uses.
void start_reading_fonts();

}  // namespace larkmoor::platform::gtk
