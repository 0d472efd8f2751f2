/*
 * Checks that the bytes in memory begin like a Debian package, writes them to a new file in a work
 * folder, and passes that file's path to the administrator runner. Leftovers are cleared first,
 * and the folder goes before the outcome is reported. Failures come back as text.
 */
#include "updater/install_deb.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "updater/work_folder.hpp"

namespace larkmoor::updater {
namespace {

namespace fs = std::filesystem;
using Failure = std::unexpected<std::string>;

// A Debian binary package is an ar archive whose first member is "debian-binary".
bool is_debian_package(std::string_view bytes) {
  // The trailing blank is padding of ar's 16-byte name field, so a longer member name does not
  // match.
  return bytes.starts_with("!<arch>\ndebian-binary ");
}

std::expected<void, std::string> write_private(const fs::path& path, std::string_view bytes) {
  // O_EXCL refuses a name that already exists, and 0600 applies from creation.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    return Failure(path.string() + ": " + std::strerror(errno));
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    // A write may take only part: after 4096 of 10000 bytes, the next starts at offset 4096.
    const ssize_t count = write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      // Saved first, since close may overwrite errno.
      const int failure = errno;
      close(fd);
      return Failure(path.string() + ": " + std::strerror(failure));
    }
    written += static_cast<std::size_t>(count);
  }
  if (close(fd) != 0) {
    return Failure(path.string() + ": " + std::strerror(errno));
  }
  return {};
}

}  // namespace

std::expected<void, std::string> install_deb(std::string_view package, std::string_view application_id,
                                             const AdministratorRunner& as_administrator) {
  if (!is_debian_package(package)) {
    return Failure(std::string("The update is not a Debian package."));
  }
  std::error_code error;
  const fs::path temporary = fs::temp_directory_path(error);
  remove_leftovers(temporary, {kPackagePrefix}, application_id);
  auto work = WorkFolder::make(temporary, kPackagePrefix, application_id);
  if (!work) {
    return Failure(std::string(std::strerror(work.error())));
  }
  const fs::path file = work->path() / "update.deb";
  auto written = write_private(file, package);
  // A failed write or an empty runner short-circuits, so the package manager never starts.
  const bool installed = written && as_administrator &&
                         as_administrator({std::string(kPackageManager), "--install", file.string()});
  // The runner blocks until done, so the file is no longer needed.
  work->remove();
  if (!written) {
    return written;
  }
  if (!installed) {
    return Failure(std::string("Failed to install the new package"));
  }
  return {};
}

}  // namespace larkmoor::updater
