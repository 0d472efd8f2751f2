#include "updater/unpack.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/file_descriptor.hpp"

namespace larkmoor::updater {
namespace {

using Failure = std::unexpected<std::string>;

struct ArchiveFree {
  void operator()(archive* reader) const { archive_read_free(reader); }
};

Failure refused(std::string_view path, std::string_view why) {
  return Failure("refused archive entry " + std::string(path) + ": " + std::string(why));
}

// The components of a relative path, or nothing when it is absolute or has a ".." component. "." and empty
// components are dropped.
std::optional<std::vector<std::string>> components(std::string_view path) {
  if (path.starts_with('/')) {
    return std::nullopt;
  }
  std::vector<std::string> parts;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (part == "..") {
      return std::nullopt;
    }
    if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return parts;
}

// Whether a symbolic link at `parts` (inside the root) with `target` stays inside the root. Its ".."
// components must all come first and climb no further than the link's own folders: a ".." after a name
// could climb out of wherever another link leads (a/b/l/.. with l -> ../.. is the root's parent), while
// with climbs only at the start every link, followed on disk, ends inside the root.
bool link_stays_inside(const std::vector<std::string>& parts, std::string_view target) {
  if (target.empty() || target.starts_with('/')) {
    return false;
  }
  std::size_t depth = parts.size() - 1;  // the folders the link sits in
  bool named = false;
  while (!target.empty()) {
    const std::size_t slash = target.find('/');
    const std::string_view part = target.substr(0, slash);
    if (part == "..") {
      if (depth == 0 || named) {
        return false;
      }
      --depth;
    } else if (!part.empty() && part != ".") {
      named = true;
    }
    target = slash == std::string_view::npos ? std::string_view() : target.substr(slash + 1);
  }
  return true;
}

// Opens (making them as needed) the folders of `parts` but the last, below `root`, never following a link.
std::expected<FileDescriptor, std::string> open_parent(int root, const std::vector<std::string>& parts,
                                                       std::string_view path) {
  FileDescriptor current(dup(root));
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (mkdirat(current.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST) {
      return Failure(std::string(path) + ": " + std::strerror(errno));
    }
    FileDescriptor next(
        openat(current.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
      return refused(path, "a folder on its way is not a folder");
    }
    current = std::move(next);
  }
  return current;
}

std::expected<void, std::string> write_file(archive* reader, int parent, const std::string& name, mode_t mode,
                                            std::string_view path) {
  FileDescriptor file(
      openat(parent, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!file.valid()) {
    return Failure(std::string(path) + ": " + std::strerror(errno));
  }
  const void* block = nullptr;
  std::size_t size = 0;
  la_int64_t offset = 0;
  while (true) {
    const int status = archive_read_data_block(reader, &block, &size, &offset);
    if (status == ARCHIVE_EOF) {
      break;
    }
    if (status != ARCHIVE_OK) {
      return Failure(archive_error_string(reader) != nullptr ? archive_error_string(reader)
                                                             : "unreadable archive");
    }
    if (pwrite(file.get(), block, size, offset) != static_cast<ssize_t>(size)) {
      return Failure(std::string(path) + ": " + std::strerror(errno));
    }
  }
  // The mode again: the process's umask narrowed the one openat made it with.
  fchmod(file.get(), mode);
  return {};
}

// The modification time the archive gives an entry, as utimensat takes it (the access time left alone).
std::optional<std::array<timespec, 2>> archived_time(archive_entry* entry) {
  if (archive_entry_mtime_is_set(entry) == 0) {
    return std::nullopt;
  }
  return std::array<timespec, 2>{timespec{0, UTIME_OMIT},
                                 timespec{archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)}};
}

// Folders get their modes and times last: every entry unpacked into a folder changes its time again, and a
// folder the archive makes read-only (or unsearchable) must still take the entries that follow it.
struct FolderSetting {
  std::vector<std::string> parts;
  mode_t mode;
  std::optional<std::array<timespec, 2>> times;
};

void set_folders(int root, std::vector<FolderSetting> folders) {
  // Deepest first: a folder's own mode may keep it from being searched for those below it.
  std::ranges::stable_sort(folders, std::greater{},
                           [](const FolderSetting& folder) { return folder.parts.size(); });
  for (const FolderSetting& folder : folders) {
    auto parent = open_parent(root, folder.parts, {});
    if (!parent) {
      continue;
    }
    const FileDescriptor opened(
        openat(parent->get(), folder.parts.back().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.valid()) {
      continue;
    }
    fchmod(opened.get(), folder.mode);
    if (folder.times) {
      futimens(opened.get(), folder.times->data());
    }
  }
}

}  // namespace

std::expected<void, std::string> unpack_update(std::string_view bytes, const std::filesystem::path& directory,
                                               const UnpackLimits& limits) {
  const std::unique_ptr<archive, ArchiveFree> reader(archive_read_new());
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    return Failure(archive_error_string(reader.get()));
  }
  const FileDescriptor root(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!root.valid()) {
    return Failure(directory.string() + ": " + std::strerror(errno));
  }
  std::uint64_t entries = 0;
  std::uint64_t total = 0;
  std::vector<FolderSetting> folders;
  archive_entry* entry = nullptr;
  while (true) {
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) {
      set_folders(root.get(), std::move(folders));
      return {};
    }
    if (status != ARCHIVE_OK) {
      return Failure(archive_error_string(reader.get()) != nullptr ? archive_error_string(reader.get())
                                                                   : "unreadable archive");
    }
    if (++entries > limits.max_entries) {
      return Failure("the archive has more than " + std::to_string(limits.max_entries) + " entries");
    }
    const char* raw = archive_entry_pathname(entry);
    const std::string path = raw != nullptr ? raw : "";
    auto parts = components(path);
    if (!parts) {
      return refused(path, "it leads outside the update");
    }
    if (parts->empty()) {
      continue;
    }
    parts->erase(parts->begin());  // the archive's top-level folder
    if (parts->empty()) {
      continue;
    }
    const auto type = archive_entry_filetype(entry);
    const auto mode = static_cast<mode_t>(archive_entry_perm(entry) & 0777);
    auto parent = open_parent(root.get(), *parts, path);
    if (!parent) {
      return Failure(parent.error());
    }
    const std::string& name = parts->back();
    const auto time = archived_time(entry);
    if (const char* hard = archive_entry_hardlink(entry)) {
      auto target = components(hard);
      if (!target || target->size() < 2) {
        return refused(path, "its hard link leads outside the update");
      }
      target->erase(target->begin());
      auto target_parent = open_parent(root.get(), *target, path);
      struct stat linked {};
      // Only to a file: a second name for a symbolic link would read its target from another folder.
      if (!target_parent ||
          fstatat(target_parent->get(), target->back().c_str(), &linked, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISREG(linked.st_mode) ||
          linkat(target_parent->get(), target->back().c_str(), parent->get(), name.c_str(), 0) != 0) {
        return refused(path, "its hard link names no file unpacked before it");
      }
      continue;
    }
    if (type == AE_IFDIR) {
      // Open to this user until every entry is in; the archive's mode comes at the end.
      if (mkdirat(parent->get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
        return Failure(path + ": " + std::strerror(errno));
      }
      folders.push_back({*parts, mode, time});
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (target == nullptr || !link_stays_inside(*parts, target)) {
        return refused(path, "its link leads outside the update");
      }
      if (symlinkat(target, parent->get(), name.c_str()) != 0) {
        return Failure(path + ": " + std::strerror(errno));
      }
      if (time) {
        utimensat(parent->get(), name.c_str(), time->data(), AT_SYMLINK_NOFOLLOW);
      }
    } else if (type == AE_IFREG) {
      const auto size = static_cast<std::uint64_t>(archive_entry_size(entry));
      if (total + size > limits.max_bytes) {
        return Failure("the archive unpacks to more than " + std::to_string(limits.max_bytes) + " bytes");
      }
      total += size;
      if (auto written = write_file(reader.get(), parent->get(), name, mode, path); !written) {
        return written;
      }
      if (time) {
        utimensat(parent->get(), name.c_str(), time->data(), AT_SYMLINK_NOFOLLOW);
      }
    } else {
      return refused(path, "devices, FIFOs and sockets are not unpacked");
    }
  }
}

}  // namespace larkmoor::updater
