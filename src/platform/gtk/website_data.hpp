// Where WebKit keeps a profile's website data: cookies, local storage, IndexedDB, caches.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "platform/gtk/gobject_ptr.hpp"

namespace larkmoor::platform::gtk {

// A web context whose website data lives in `folder` under the user's XDG data directory and under
// `cache_base` (the user's cache directory), like a browser profile: cookies in a persistent SQLite store
// (WebKitGTK keeps them in memory unless told where to put them), everything else under the same folders. The
// folders are created private to the user (0700), and an existing one is narrowed to that, since it holds
// sign-in cookies.
GObjectPtr<WebKitWebContext> persistent_web_context(const std::string& folder, const std::string& cache_base);

}  // namespace larkmoor::platform::gtk
