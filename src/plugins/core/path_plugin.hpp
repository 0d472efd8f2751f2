// The "path" plugin: path text by POSIX rules (join, normalize, dirname, extname, basename, is_absolute,
// resolve) and the standard folders by name (resolve_directory), with the platform's path constants in every
// page.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/plugin.hpp"
#include "platform/platform.hpp"

namespace larkmoor {

[[nodiscard]] std::unique_ptr<Plugin> make_path_plugin();

// The folder a resolve_directory name stands for: "app_config" is the config folder's subfolder named by
// `application_id`, and so on. Nothing when the system names no such folder; an error naming an unknown name.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> standard_directory_named(
    const platform::Platform& platform, std::string_view name, std::string_view application_id);

// Every folder resolve_directory can name on this system, each once.
[[nodiscard]] std::vector<std::string> nameable_directories(const platform::Platform& platform,
                                                            std::string_view application_id);

}  // namespace larkmoor
