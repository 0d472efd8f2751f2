// The shell's app protocol: the embedded web bundle answered under the configured security settings (the
// Content Security Policy, its modification switch, the extra headers), for the page origin of the web view
// that asked.
#pragma once

#include <string_view>

#include "app/app.hpp"
#include "platform/platform.hpp"

namespace larkmoor {

[[nodiscard]] platform::SchemeResponse serve_app_protocol(App& app, const platform::SchemeRequest& request,
                                                          std::string_view creation_url);

}  // namespace larkmoor
