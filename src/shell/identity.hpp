// Who the shell is and where it may go. Everything here is fixed when the shell is built; the service host
// and the two product URLs come from the build settings (see cmake/settings.cmake).
#pragma once

#include <string_view>

#include "shell/build_settings.hpp"

namespace larkmoor {

inline constexpr std::string_view PRODUCT_NAME = "Larkmoor";
// The build setting LARKMOOR_VERSION, which the configuration record carries too.
inline constexpr std::string_view SHELL_VERSION = build_settings::kVersion;
inline constexpr std::string_view RELEASE_CHANNEL = "unsigned";

// Compared byte for byte with the host the URL parser produces, which lower-cases domains; so the setting is
// written in lower case.
inline constexpr std::string_view SERVICE_HOST = build_settings::kServiceHost;

// Separate build settings rather than derived from SERVICE_HOST: start-up proves that they agree with it.
// Defined apart from the rest of the shell (configured_urls.cpp.in), so that tests link the one shell with
// wrong ones too.
extern const std::string_view MAIN_URL;
extern const std::string_view PANEL_URL;

inline constexpr std::string_view ALLOWED_PATHS = "/app/,/owner-portal/,/portal-select,/signin,/signup";
inline constexpr std::string_view LINK_SCHEME = "larkmoor";
inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";

}  // namespace larkmoor
