// Two things the engine's Notification gets wrong for the product, put right by a script in the top
// documents of the product's origins (in every frame and on other pages the engine's API is as it is):
//
//   - The engine answers Notification.requestPermission() with "denied" whenever no user gesture is under
//     way, even for an origin it was told to allow from the start, whose Notification.permission already
//     reads "granted": a product that asks as it loads would take that for a refusal and never notify. Such
//     a request is answered as the permission already stands, "granted" (through the promise and through the
//     old callback form); while it reads anything else the request is the engine's.
//   - A notification the shell drops (a page showing more than the desktop should take) can only be closed:
//     the engine has no way to fail one. Closed before it was ever shown, and not by the page's own close(),
//     the page's notification hears "error" instead of "close", as a browser's does for one it cannot show.
#pragma once

#include <webkit2/webkit2.h>

#include <span>
#include <string>

namespace larkmoor::platform::gtk {

// Adds the script for `origins` ("https://host" or "https://host:port") to `manager`; nothing when there are
// none.
void fix_product_notifications(WebKitUserContentManager* manager, std::span<const std::string> origins);

}  // namespace larkmoor::platform::gtk
