// Putting an update in place of the installation directory B ("app" kind: a directory installation).
//
// B must be a dedicated installation of this shell (it holds the bundle-identity file with the application's
// identifier) and never a shared directory. The archive is unpacked into a staging folder beside B, on the
// same file system, and swapped with B in one atomic exchange; the old tree is removed afterwards. Killed at
// any instant, an installation leaves B either the complete old tree or the complete new one; what it leaves
// beside B is removed by the next installation. One installation runs at a time in the process.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace larkmoor::updater {

inline constexpr std::string_view kBundleIdentityFile = ".bundle-id";
inline constexpr std::string_view kStagingPrefix = "shell_updated_app";
inline constexpr std::string_view kRetiredPrefix = "shell_current_app";

enum class InstallStep { kChecked, kUnpacked, kExchanged, kRetired };

struct InstallRequest {
  std::filesystem::path bundle;  // B
  std::string application_id;    // what B's identity file must say
  // Told of each step as it is reached, on the installing thread (tests pause here).
  std::function<void(InstallStep)> on_step;
};

// Why B cannot be replaced, or nothing when it may be.
[[nodiscard]] std::expected<void, std::string> check_installation(const std::filesystem::path& bundle,
                                                                  std::string_view application_id);

// Unpacks `archive` (gzip-compressed tar, its top folder dropped) and puts it in place of B. A failure before
// the exchange leaves B as it was; "permission denied" on the exchange is reported as such, so a caller can
// retry with administrator rights.
[[nodiscard]] std::expected<void, std::string> install_update(std::string_view archive,
                                                              const InstallRequest& request);

}  // namespace larkmoor::updater
