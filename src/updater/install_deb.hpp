// Installing an update of the Debian package: the system's package manager replaces the installation, with
// administrator rights, from the verified package written to a file only this user can read.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "updater/install.hpp"

namespace larkmoor::updater {

inline constexpr std::string_view kPackageManager = "/usr/bin/dpkg";

inline constexpr std::string_view kPackagePrefix = "shell_updated_package";

// Writes `package` (which must be a Debian binary package) to a private file in a work folder of the
// temporary directory, asks `as_administrator` to run the package manager on it and removes the folder again.
// What a killed installation of `application_id` left there is removed first.
[[nodiscard]] std::expected<void, std::string> install_deb(std::string_view package,
                                                           std::string_view application_id,
                                                           const AdministratorRunner& as_administrator);

}  // namespace larkmoor::updater
