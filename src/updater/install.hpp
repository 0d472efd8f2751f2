// Putting an update in place of the installation directory B ("app" kind: a directory installation).
//
// B must be a dedicated installation of this shell (it holds the bundle-identity file with the application's
// identifier) and never a shared directory. The archive is unpacked into a staging folder beside B, on the
// same file system, and swapped with B in one atomic exchange; the old tree is removed afterwards. Killed at
// any instant, an installation leaves B either the complete old tree or the complete new one; what it leaves
// beside B or in the temporary directory is removed by the next installation, which knows it by the marker
// naming the application (work_folder.hpp). One installation runs at a time in the process.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/semver.hpp"

namespace larkmoor::updater {

inline constexpr std::string_view kBundleIdentityFile = ".bundle-id";
inline constexpr std::string_view kVersionFile = ".version";
inline constexpr std::string_view kStagingPrefix = "shell_updated_app";
inline constexpr std::string_view kRetiredPrefix = "shell_current_app";

enum class InstallStep { kChecked, kUnpacked, kExchanged, kRetired };

// Runs `command` (an absolute program path and its arguments) with administrator rights and answers whether
// it ran and succeeded. Blocks until the user has answered the system's prompt.
using AdministratorRunner = std::function<bool(const std::vector<std::string>& command)>;

struct InstallRequest {
  std::filesystem::path bundle;  // B
  std::string application_id;    // what B's identity file must say
  // Told of each step as it is reached, on the installing thread (tests pause here). Where the administrator
  // puts the tree in place, kUnpacked is the last step (before the prompt).
  std::function<void(InstallStep)> on_step;
  // Asked to put the new tree in place when this user may not write beside B. Without one, that fails.
  AdministratorRunner as_administrator;
  // The version the update was offered as. An archive that names another in its version file is refused
  // before anything is exchanged: a signed archive of an older release cannot pass as a newer one.
  std::optional<SemVer> version = std::nullopt;
};

// What runs with administrator rights: a fixed script whose arguments are the unpacked tree, B and the
// application identifier. It checks B's identity again, copies the tree beside B (owned by the
// administrator), checks the copy against the tree (every name, kind, size and link target), gives it B's
// mode and exchanges the two, restoring B if the exchange cannot finish.
[[nodiscard]] std::vector<std::string> administrator_command(const std::filesystem::path& unpacked,
                                                             const std::filesystem::path& bundle,
                                                             std::string_view application_id);

// Why B cannot be replaced, or nothing when it may be.
[[nodiscard]] std::expected<void, std::string> check_installation(const std::filesystem::path& bundle,
                                                                  std::string_view application_id);

// Unpacks `archive` (gzip-compressed tar, its top folder dropped) and puts it in place of B. A failure before
// the exchange leaves B as it was. Where this user may not write beside B, the archive is unpacked into a
// private folder in the temporary directory and put in place by the administrator runner; when that is
// refused or fails: "Failed to move the new app into place".
[[nodiscard]] std::expected<void, std::string> install_update(std::string_view archive,
                                                              const InstallRequest& request);

}  // namespace larkmoor::updater
