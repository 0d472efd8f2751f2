// The engine answers Notification.requestPermission() with "denied" whenever no user gesture is under way,
// even for an origin it was told to allow from the start, whose Notification.permission already reads
// "granted": a product that asks as it loads would take that for a refusal and never notify. For top
// documents of those origins a script answers such a request as the permission already stands, "granted"
// (through the promise and through the old callback form); while it reads anything else, and in every frame,
// the request is the engine's.
#pragma once

#include <webkit2/webkit2.h>

#include <span>
#include <string>

namespace larkmoor::platform::gtk {

// Adds the script for `origins` ("https://host" or "https://host:port") to `manager`; nothing when there are
// none.
void answer_granted_notification_requests(WebKitUserContentManager* manager,
                                          std::span<const std::string> origins);

}  // namespace larkmoor::platform::gtk
