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
#include "updater/work_folder.hpp"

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

bool needs_administrator(int error) {
  return error == EACCES || error == EPERM;
}

// Paths only ever arrive as positional parameters; none is part of the text. The unpacked tree belongs to the
// user and could change before the copy: what the administrator installs is checked again after it (no
// device, FIFO or socket; no set-ID bit), and only a copy complete to the last name, kind, size and link
// target of the unpacked tree as it is then is put in place (a full disk, or a tree changed while it was
// copied, leaves B as it was). Debian 12's mv has no --exchange yet: there the old tree is moved
// aside and the new one renamed in, and the old one put back when that second rename fails.
constexpr std::string_view kAdministratorScript = R"script(set -eu
PATH=/usr/sbin:/usr/bin:/sbin:/bin
unpacked=$1 bundle=$2 id=$3
if [ ! -d "$bundle" ] || [ -L "$bundle" ] || [ "$(head -n 1 -- "$bundle/.bundle-id")" != "$id" ]; then
  exit 3
fi
parent=$(dirname -- "$bundle")
for left in "$parent"/shell_updated_app.* "$parent"/shell_current_app.*; do
  if [ ! -d "$left" ] || [ -L "$left" ] || rmdir -- "$left" 2>/dev/null; then continue; fi
  marker=$left/.update-for
  if [ -f "$marker" ] && [ ! -L "$marker" ] && [ "$(head -n 1 -- "$marker")" = "$id" ] &&
    flock -n -- "$marker" true; then
    rm -rf -- "$left"
  fi
done
staged=$(mktemp -d -- "$parent/shell_updated_app.XXXXXX")
trap 'rm -rf -- "$staged"' EXIT
printf '%s\n' "$id" >"$staged/.update-for"
exec 9<"$staged/.update-for"
flock -n 9
cp -R --preserve=mode,timestamps -- "$unpacked/." "$staged/tree"
if [ -n "$(find "$staged/tree" ! -type f ! -type d ! -type l -print -quit)" ]; then
  exit 4
fi
inventory() {
  (cd -- "$1" && find . ! -path . \( -type f -printf 'f %s %p\0' -o -type l -printf 'l %l %p\0' \
    -o -printf '%y %p\0' \) | LC_ALL=C sort -z)
}
inventory "$unpacked" >"$staged/unpacked.list"
inventory "$staged/tree" >"$staged/copied.list"
if ! cmp -s -- "$staged/unpacked.list" "$staged/copied.list"; then
  exit 5
fi
find "$staged/tree" -type f -perm /6000 -exec chmod ug-s -- {} +
chmod --reference="$bundle" -- "$staged/tree"
if ! mv --exchange -T -- "$staged/tree" "$bundle" 2>/dev/null; then
  mv -T -- "$bundle" "$staged/old"
  if ! mv -T -- "$staged/tree" "$bundle"; then
    mv -T -- "$staged/old" "$bundle"
    exit 1
  fi
fi
rm -rf -- "$staged"
touch -c -- "$bundle"
)script";

void step(const InstallRequest& request, InstallStep reached) {
  if (request.on_step) {
    request.on_step(reached);
  }
}

// Whether the unpacked `tree` is of the version it was offered as: its version file, if it has one, must name
// exactly that version (build metadata included).
std::expected<void, std::string> check_version(const fs::path& tree, const InstallRequest& request) {
  if (!request.version) {
    return {};
  }
  const int file = open((tree / kVersionFile).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (file < 0 && errno == ENOENT) {
    return {};
  }
  std::string named(256, '\0');
  const ssize_t length = file < 0 ? -1 : read(file, named.data(), named.size());
  if (file >= 0) {
    close(file);
  }
  named.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
  named = named.substr(0, named.find('\n'));
  // The archive's own text is not repeated: it could be anything.
  const auto version = parse_semver(named);
  if (!version) {
    return Failure("The update's version file names no version, not the offered version " +
                   request.version->to_string() + "; nothing was replaced.");
  }
  if (compare_with_build(*version, *request.version) != 0) {
    return Failure("The update holds version " + version->to_string() + ", not the offered version " +
                   request.version->to_string() + "; nothing was replaced.");
  }
  return {};
}

// The tree to unpack into: "tree" in a new work folder of `parent`.
std::expected<WorkFolder, int> make_work_folder(const fs::path& parent, const InstallRequest& request,
                                                fs::path& tree) {
  auto work = WorkFolder::make(parent, kStagingPrefix, request.application_id);
  if (!work) {
    return work;
  }
  tree = work->path() / "tree";
  if (mkdir(tree.c_str(), 0700) != 0) {
    return std::unexpected(errno);
  }
  return work;
}

std::expected<void, std::string> install_as_administrator(std::string_view archive,
                                                          const InstallRequest& request,
                                                          const fs::path& bundle) {
  if (!request.as_administrator) {
    return Failure(std::string("permission denied"));
  }
  std::error_code ignored;
  fs::path unpacked;
  auto work = make_work_folder(fs::temp_directory_path(ignored), request, unpacked);
  if (!work) {
    return Failure(std::string(std::strerror(work.error())));
  }
  if (auto done = unpack_update(archive, unpacked); !done) {
    return done;
  }
  if (auto versioned = check_version(unpacked, request); !versioned) {
    return versioned;
  }
  step(request, InstallStep::kUnpacked);
  if (!request.as_administrator(administrator_command(unpacked, bundle, request.application_id))) {
    return Failure(std::string("Failed to move the new app into place"));
  }
  return {};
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
  std::error_code ignored;
  remove_leftovers(parent, {kStagingPrefix, kRetiredPrefix}, request.application_id);
  remove_leftovers(fs::temp_directory_path(ignored), {kStagingPrefix}, request.application_id);
  step(request, InstallStep::kChecked);

  fs::path staging;
  auto work = make_work_folder(parent, request, staging);
  if (!work) {
    return needs_administrator(work.error()) ? install_as_administrator(archive, request, bundle)
                                             : Failure(std::string(std::strerror(work.error())));
  }
  if (auto unpacked = unpack_update(archive, staging); !unpacked) {
    return Failure(unpacked.error());
  }
  if (auto versioned = check_version(staging, request); !versioned) {
    return versioned;
  }
  // The new tree is reached as the old one was (it was made private).
  struct stat old_tree {};
  if (stat(bundle.c_str(), &old_tree) == 0) {
    chmod(staging.c_str(), old_tree.st_mode & 07777);
  }
  step(request, InstallStep::kUnpacked);

  // One step swaps the trees: there is no instant at which B is missing or half written.
  if (renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, bundle.c_str(), RENAME_EXCHANGE) != 0) {
    const int failure = errno;
    work->remove();
    return needs_administrator(failure) ? install_as_administrator(archive, request, bundle)
                                        : Failure(std::string(std::strerror(failure)));
  }
  step(request, InstallStep::kExchanged);

  // The work folder now holds the old tree, and goes under the name of a retired one.
  const std::string suffix = work->path().filename().string().substr(kStagingPrefix.size());
  static_cast<void>(work->rename(parent / (std::string(kRetiredPrefix) + suffix)));
  work->remove();
  step(request, InstallStep::kRetired);

  // A fresh modification time tells the desktop the application changed.
  utimensat(AT_FDCWD, bundle.c_str(), nullptr, 0);
  return {};
}

}  // namespace larkmoor::updater
