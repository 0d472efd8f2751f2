// What makes a page window (see EngineSetup::opens_page_window) behave as a browser's popup once the platform
// has made it: it is shown when the engine says its page is ready to be seen, it carries its page's title,
// and it goes when its page closes it (window.close()).
//
// Main thread only, as every GTK and WebKit object.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "platform/platform.hpp"

namespace larkmoor::platform::gtk {

// `source`, a user script of an application's window, made to run only in a document whose window has no
// opener. The engine gives a window that window.open makes the user scripts and message handlers of its
// opener's web view, which it cannot be made without; the application's own windows are never opened by a
// page, and at document start, before any script of the page, a window opened by one still has its opener.
// The page may give up its opener and load another document: the message handlers' side must not trust what
// comes while such a window is open either.
[[nodiscard]] std::string only_where_nothing_opened(const std::string& source);

// The smallest page a page window shows.
inline constexpr Size kSmallestPageWindow{100, 100};

// The size of a page window's web view: three quarters of its opener's, or the smallest when that is smaller.
// What window.open's features ask for is not taken: the engine hands them over only with its own correction
// for window decorations, worked out on a window that is not on the screen yet, which is no size of any page.
[[nodiscard]] Size page_window_size(Size opener);

struct PageWindowHooks {
  Size size;                       // the web view's
  std::string untitled;            // the window's title while its page has neither a title nor an address
  std::function<void(Size)> show;  // shows the window with a web view of this size
};

// Follows `view`'s page in `window`, which holds it and is not shown yet, for as long as both live.
void follow_page_window(GtkWindow* window, WebKitWebView* view, PageWindowHooks hooks);

}  // namespace larkmoor::platform::gtk
