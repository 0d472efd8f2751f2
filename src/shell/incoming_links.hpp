// What the shell does with product links handed to it: each acceptable link opens its page in the main
// window; any other link only brings the window forward.
#pragma once

#include <nlohmann/json.hpp>

#include "app/app.hpp"

namespace larkmoor {

// Listens, natively, for the deep-link facility's "deep-link://new-url" batches.
void install_incoming_link_listener(App& app);

// One batch: a JSON array of absolute URL strings. Anything else (not an array, an element that is not a
// string or not an absolute URL) is ignored whole: nothing opens and the window is not brought forward.
// Each link goes through resolve_incoming_link, in order, so the last acceptable one stays on screen.
void on_incoming_links(App& app, const nlohmann::json& payload);

}  // namespace larkmoor
