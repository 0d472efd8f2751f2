#include "updater/install.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

#include "updater/unpack.hpp"

namespace larkmoor::updater {
namespace {

namespace fs = std::filesystem;
using Failure = std::unexpected<std::string>;

std::mutex& installation_lock() {
  static std::mutex lock;
  return lock;
}

// Directories that hold other things than this shell: replacing one would take them along.
bool is_shared_directory(const fs::path& directory) {
  static const std::array<fs::path, 9> kShared = {"/",    "/usr", "/usr/bin", "/usr/local", "/usr/local/bin",
                                                  "/opt", "/bin", "/home",    "/tmp"};
  if (std::ranges::find(kShared, directory) != kShared.end()) {
    return true;
  }
  const char* home = std::getenv("HOME");
  std::error_code error;
  return home != nullptr && fs::equivalent(directory, home, error);
}

void remove_leftovers(const fs::path& parent) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(parent, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(kStagingPrefix) || name.starts_with(kRetiredPrefix)) {
      fs::remove_all(entry.path(), error);
    }
  }
}

// A new folder private to this user; the error number when it cannot be made.
std::expected<fs::path, int> make_folder(const fs::path& parent, std::string_view prefix) {
  std::string pattern = (parent / (std::string(prefix) + ".XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    return std::unexpected(errno);
  }
  return fs::path(pattern);
}

bool needs_administrator(int error) {
  return error == EACCES || error == EPERM;
}

// Paths only ever arrive as positional parameters; none is part of the text. The unpacked tree belongs to the
// user and could change before the copy: what the administrator installs is checked again after it (no
// device, FIFO or socket; no set-ID bit). Debian 12's mv has no --exchange yet: there the old tree is moved
// aside and the new one renamed in, and the old one put back when that second rename fails.
constexpr std::string_view kAdministratorScript = R"script(set -eu
PATH=/usr/sbin:/usr/bin:/sbin:/bin
unpacked=$1 bundle=$2 id=$3
if [ ! -d "$bundle" ] || [ -L "$bundle" ] || [ "$(head -n 1 -- "$bundle/.bundle-id")" != "$id" ]; then
  exit 3
fi
parent=$(dirname -- "$bundle")
for left in "$parent"/shell_updated_app.* "$parent"/shell_current_app.*; do
  if [ -e "$left" ] || [ -L "$left" ]; then rm -rf -- "$left"; fi
done
staged=$(mktemp -d -- "$parent/shell_updated_app.XXXXXX")
trap 'rm -rf -- "$staged"' EXIT
retired=$parent/shell_current_app.${staged##*.}
cp -R --preserve=mode,timestamps -- "$unpacked/." "$staged"
if [ -n "$(find "$staged" ! -type f ! -type d ! -type l -print -quit)" ]; then
  exit 4
fi
find "$staged" -type f -perm /6000 -exec chmod ug-s -- {} +
chmod --reference="$bundle" -- "$staged"
if mv --exchange -T -- "$staged" "$bundle" 2>/dev/null; then
  mv -T -- "$staged" "$retired"
else
  mv -T -- "$bundle" "$retired"
  if ! mv -T -- "$staged" "$bundle"; then
    mv -T -- "$retired" "$bundle"
    exit 1
  fi
fi
rm -rf -- "$retired"
touch -c -- "$bundle"
)script";

std::expected<void, std::string> install_as_administrator(std::string_view archive,
                                                          const InstallRequest& request,
                                                          const fs::path& bundle) {
  if (!request.as_administrator) {
    return Failure(std::string("permission denied"));
  }
  std::error_code ignored;
  auto unpacked = make_folder(fs::temp_directory_path(ignored), kStagingPrefix);
  if (!unpacked) {
    return Failure(std::string(std::strerror(unpacked.error())));
  }
  if (auto done = unpack_update(archive, *unpacked); !done) {
    fs::remove_all(*unpacked, ignored);
    return done;
  }
  const bool moved =
      request.as_administrator(administrator_command(*unpacked, bundle, request.application_id));
  fs::remove_all(*unpacked, ignored);
  if (!moved) {
    return Failure(std::string("Failed to move the new app into place"));
  }
  return {};
}

void step(const InstallRequest& request, InstallStep reached) {
  if (request.on_step) {
    request.on_step(reached);
  }
}

}  // namespace

std::vector<std::string> administrator_command(const fs::path& unpacked, const fs::path& bundle,
                                               std::string_view application_id) {
  return {"/bin/sh",
          "-c",
          std::string(kAdministratorScript),
          "larkmoor-update",
          unpacked.string(),
          bundle.string(),
          std::string(application_id)};
}

std::expected<void, std::string> check_installation(const fs::path& bundle, std::string_view application_id) {
  std::error_code error;
  const fs::path canonical = fs::canonical(bundle, error);
  if (error || !fs::is_directory(canonical)) {
    return Failure("The application directory " + bundle.string() + " cannot be found.");
  }
  const std::string refusal = "The application directory " + canonical.string() +
                              " is not an installation of its own; nothing was replaced.";
  if (is_shared_directory(canonical)) {
    return Failure(refusal);
  }
  std::ifstream identity(canonical / kBundleIdentityFile);
  std::string line;
  if (!std::getline(identity, line) || line != application_id) {
    return Failure(refusal);
  }
  return {};
}

std::expected<void, std::string> install_update(std::string_view archive, const InstallRequest& request) {
  const std::lock_guard lock(installation_lock());
  if (auto checked = check_installation(request.bundle, request.application_id); !checked) {
    return checked;
  }
  const fs::path bundle = fs::canonical(request.bundle);
  const fs::path parent = bundle.parent_path();
  remove_leftovers(parent);
  step(request, InstallStep::kChecked);

  auto staging = make_folder(parent, kStagingPrefix);
  if (!staging) {
    return needs_administrator(staging.error()) ? install_as_administrator(archive, request, bundle)
                                                : Failure(std::string(std::strerror(staging.error())));
  }
  std::error_code ignored;
  if (auto unpacked = unpack_update(archive, *staging); !unpacked) {
    fs::remove_all(*staging, ignored);
    return Failure(unpacked.error());
  }
  // The new tree is reached as the old one was (the staging folder was made private).
  struct stat old_tree {};
  if (stat(bundle.c_str(), &old_tree) == 0) {
    chmod(staging->c_str(), old_tree.st_mode & 07777);
  }
  step(request, InstallStep::kUnpacked);

  // One step swaps the trees: there is no instant at which B is missing or half written.
  if (renameat2(AT_FDCWD, staging->c_str(), AT_FDCWD, bundle.c_str(), RENAME_EXCHANGE) != 0) {
    const int failure = errno;
    fs::remove_all(*staging, ignored);
    return needs_administrator(failure) ? install_as_administrator(archive, request, bundle)
                                        : Failure(std::string(std::strerror(failure)));
  }
  step(request, InstallStep::kExchanged);

  // The staging folder now holds the old tree; renamed first, so a kill here leaves a recognisable leftover.
  const fs::path retired =
      parent / (std::string(kRetiredPrefix) + staging->filename().string().substr(kStagingPrefix.size()));
  std::error_code renamed;
  fs::rename(*staging, retired, renamed);
  fs::remove_all(renamed ? *staging : retired, ignored);
  step(request, InstallStep::kRetired);

  // A fresh modification time tells the desktop the application changed.
  utimensat(AT_FDCWD, bundle.c_str(), nullptr, 0);
  return {};
}

}  // namespace larkmoor::updater
