// The deep-link facility: takes the product links the system hands to the application (the URL arguments
// of a launch: this one, or a later one handing over to the running instance), publishes each batch as
// the event "deep-link://new-url" to every listener, native or page, and remembers the latest batch.
#pragma once

#include <memory>

#include "bridge/plugin.hpp"

namespace larkmoor {

inline constexpr std::string_view kDeepLinkEvent = "deep-link://new-url";

[[nodiscard]] std::unique_ptr<Plugin> make_deep_link_plugin();

}  // namespace larkmoor
