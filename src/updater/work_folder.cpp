#include "updater/work_folder.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "base/file_descriptor.hpp"

namespace larkmoor::updater {
namespace {

namespace fs = std::filesystem;

// The marker inside `folder` (a real folder, not a link), locked, when it names `application_id` and no
// running installation holds it; otherwise no descriptor.
FileDescriptor unheld_marker(const fs::path& folder, std::string_view application_id) {
  const FileDescriptor directory(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (directory.get() < 0) {
    return FileDescriptor(-1);
  }
  FileDescriptor marker(
      openat(directory.get(), std::string(kWorkMarker).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat status {};
  if (marker.get() < 0 || fstat(marker.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return FileDescriptor(-1);
  }
  std::string text(application_id.size() + 1, '\0');
  const ssize_t length = pread(marker.get(), text.data(), text.size(), 0);
  if (length != static_cast<ssize_t>(text.size()) || text != std::string(application_id) + "\n" ||
      flock(marker.get(), LOCK_EX | LOCK_NB) != 0) {
    return FileDescriptor(-1);
  }
  return marker;
}

// Removes `path` and everything below it. An archive may make folders read-only (or unsearchable), which
// keeps their entries in: those folders are opened up to their owner, without following links, and the
// removal tried again.
void remove_tree(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
  if (!error) {
    return;
  }
  std::vector<fs::path> folders = {path};
  while (!folders.empty()) {
    const fs::path folder = std::move(folders.back());
    folders.pop_back();
    struct stat status {};
    if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
      continue;
    }
    chmod(folder.c_str(), (status.st_mode & 07777) | S_IRWXU);
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      folders.push_back(entry.path());
    }
  }
  fs::remove_all(path, error);
}

}  // namespace

std::expected<WorkFolder, int> WorkFolder::make(const fs::path& parent, std::string_view prefix,
                                                std::string_view application_id) {
  std::string pattern = (parent / (std::string(prefix) + ".XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    return std::unexpected(errno);
  }
  const fs::path folder(pattern);
  const std::string line = std::string(application_id) + "\n";
  FileDescriptor marker(
      open((folder / kWorkMarker).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (marker.get() < 0 || flock(marker.get(), LOCK_EX) != 0 ||
      write(marker.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    const int failure = errno;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return std::unexpected(failure);
  }
  return WorkFolder(folder, marker.release());
}

WorkFolder::WorkFolder(WorkFolder&& other) noexcept
    : path_(std::exchange(other.path_, {})), lock_(std::exchange(other.lock_, -1)) {}

WorkFolder& WorkFolder::operator=(WorkFolder&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::exchange(other.path_, {});
    lock_ = std::exchange(other.lock_, -1);
  }
  return *this;
}

WorkFolder::~WorkFolder() {
  remove();
}

std::error_code WorkFolder::rename(const fs::path& to) {
  std::error_code error;
  fs::rename(path_, to, error);
  if (!error) {
    path_ = to;
  }
  return error;
}

void WorkFolder::remove() {
  if (!path_.empty()) {
    remove_tree(path_);
    path_.clear();
  }
  // Unlocked only once the folder is gone: nobody removes it from under us meanwhile.
  if (lock_ >= 0) {
    close(std::exchange(lock_, -1));
  }
}

void remove_leftovers(const fs::path& parent, std::initializer_list<std::string_view> prefixes,
                      std::string_view application_id) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(parent, error)) {
    const std::string name = entry.path().filename().string();
    const bool named = std::ranges::any_of(
        prefixes, [&](std::string_view prefix) { return name.starts_with(std::string(prefix) + "."); });
    std::error_code status_error;
    if (!named || !entry.is_directory(status_error) || entry.is_symlink(status_error)) {
      continue;
    }
    // Only ever empty: rmdir refuses anything else.
    if (rmdir(entry.path().c_str()) == 0) {
      continue;
    }
    // Removed while locked, so no other cleaner takes it for one whose owner still runs.
    if (const FileDescriptor marker = unheld_marker(entry.path(), application_id); marker.get() >= 0) {
      remove_tree(entry.path());
    }
  }
}

}  // namespace larkmoor::updater
