// libFuzzer target for unpacking update archives. The input is a list of at most 16 archive entries, each:
//   one byte, the type (its value modulo 6): 0 file, 1 folder, 2 symbolic link, 3 hard link, 4 FIFO,
//     5 character device;
//   one byte, extra mode bits: 1 set-user-ID, 2 set-group-ID, 4 sticky, 8 executable;
//   the path, up to a NUL byte or the end (printable ASCII only, at most 64 bytes kept);
//   for the two links, the target, read the same way.
// The entries become a gzip-compressed pax tar (a file holds its own path), unpacked into <scratch>/root.
// Besides the sanitizers' findings, a broken invariant aborts:
//   - nothing but root appears in the scratch folder, and root stays a folder;
//   - nothing under root is a device, FIFO or socket, or has the set-user-ID, set-group-ID or sticky bit;
//   - every symbolic link under root stays inside it, both read as text and followed through the links
//     on disk;
//   - after a success, every file entry with an acceptable path (relative, no "..", below the archive's
//     top-level folder) is a regular file with its content.
#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "updater/unpack.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxEntries = 16;
constexpr std::size_t kMaxText = 64;
// What the kernel follows before it calls a path a loop.
constexpr int kMaxLinksFollowed = 40;

enum class Kind : std::uint8_t { file, folder, symlink, hardlink, fifo, device };

struct Entry {
  Kind kind = Kind::file;
  unsigned extra_mode = 0;
  std::string path;
  std::string target;
};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// The scratch folder of this process, made once and removed at exit.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "larkmoor-unpack-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      fail("mkdtemp failed");
    }
    path_ = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  [[nodiscard]] const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The components of a path, "." and empty ones included, as a walk meets them.
std::deque<std::string> split(std::string_view path) {
  std::deque<std::string> parts;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    parts.emplace_back(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return parts;
}

// Text up to the next NUL byte, which is consumed too.
std::string take_text(std::string_view& rest) {
  const std::size_t end = rest.find('\0');
  const std::string_view raw = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  std::string text;
  for (const char c : raw) {
    if (c >= 0x20 && c < 0x7f && text.size() < kMaxText) {
      text.push_back(c);
    }
  }
  return text;
}

std::vector<Entry> read_entries(std::string_view rest) {
  std::vector<Entry> entries;
  while (rest.size() >= 2 && entries.size() < kMaxEntries) {
    Entry entry;
    entry.kind = static_cast<Kind>(static_cast<unsigned char>(rest[0]) % 6);
    entry.extra_mode = static_cast<unsigned char>(rest[1]);
    rest.remove_prefix(2);
    entry.path = take_text(rest);
    // A tar reader may take a file whose name ends in "/" for a folder, which would make the expectations
    // below about the writer rather than the unpacking.
    while (entry.kind == Kind::file && entry.path.ends_with('/')) {
      entry.path.pop_back();
    }
    if (entry.kind == Kind::symlink || entry.kind == Kind::hardlink) {
      entry.target = take_text(rest);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

mode_t mode_of(const Entry& entry) {
  mode_t mode = entry.kind == Kind::folder ? 0755u : 0644u;
  if ((entry.extra_mode & 1u) != 0) {
    mode |= S_ISUID;
  }
  if ((entry.extra_mode & 2u) != 0) {
    mode |= S_ISGID;
  }
  if ((entry.extra_mode & 4u) != 0) {
    mode |= S_ISVTX;
  }
  if ((entry.extra_mode & 8u) != 0) {
    mode |= 0111u;
  }
  return mode;
}

struct WriterFree {
  void operator()(archive* writer) const { archive_write_free(writer); }
};
struct EntryFree {
  void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

la_ssize_t append(archive*, void* out, const void* buffer, std::size_t length) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(buffer), length);
  return static_cast<la_ssize_t>(length);
}

void describe(archive_entry* header, const Entry& entry) {
  archive_entry_set_pathname(header, entry.path.c_str());
  archive_entry_set_perm(header, mode_of(entry));
  switch (entry.kind) {
    case Kind::file:
      archive_entry_set_filetype(header, AE_IFREG);
      archive_entry_set_size(header, static_cast<la_int64_t>(entry.path.size()));
      break;
    case Kind::folder:
      archive_entry_set_filetype(header, AE_IFDIR);
      break;
    case Kind::symlink:
      archive_entry_set_filetype(header, AE_IFLNK);
      archive_entry_set_symlink(header, entry.target.c_str());
      break;
    case Kind::hardlink:
      archive_entry_set_filetype(header, AE_IFREG);
      archive_entry_set_hardlink(header, entry.target.c_str());
      break;
    case Kind::fifo:
      archive_entry_set_filetype(header, AE_IFIFO);
      break;
    case Kind::device:
      archive_entry_set_filetype(header, AE_IFCHR);
      archive_entry_set_rdev(header, makedev(1, 3));
      break;
  }
}

struct Archive {
  std::string bytes;
  std::vector<Entry> files;  // the file entries the writer took
};

// The entries as a gzip-compressed pax tar; an entry the writer refuses (an empty path) is left out, and a
// writer that fails altogether gives nothing.
std::optional<Archive> write_archive(const std::vector<Entry>& entries) {
  Archive result;
  const std::unique_ptr<archive, WriterFree> writer(archive_write_new());
  // Level 1 and no padding to a whole block: the unpacking is what this target spends its time on.
  if (archive_write_add_filter_gzip(writer.get()) != ARCHIVE_OK ||
      archive_write_set_filter_option(writer.get(), "gzip", "compression-level", "1") != ARCHIVE_OK ||
      archive_write_set_format_pax_restricted(writer.get()) != ARCHIVE_OK ||
      archive_write_set_bytes_in_last_block(writer.get(), 1) != ARCHIVE_OK ||
      archive_write_open(writer.get(), &result.bytes, nullptr, append, nullptr) != ARCHIVE_OK) {
    return std::nullopt;
  }
  for (const Entry& entry : entries) {
    const std::unique_ptr<archive_entry, EntryFree> header(archive_entry_new());
    describe(header.get(), entry);
    const int status = archive_write_header(writer.get(), header.get());
    if (status == ARCHIVE_FATAL) {
      return std::nullopt;
    }
    if (status == ARCHIVE_FAILED) {
      continue;
    }
    if (entry.kind == Kind::file) {
      if (archive_write_data(writer.get(), entry.path.data(), entry.path.size()) !=
          static_cast<la_ssize_t>(entry.path.size())) {
        return std::nullopt;
      }
      result.files.push_back(entry);
    }
  }
  if (archive_write_close(writer.get()) != ARCHIVE_OK) {
    return std::nullopt;
  }
  return result;
}

// Where under root an acceptable path lands, or nothing: absolute paths and ".." are refused, "." and empty
// components dropped, and the first one is the archive's top-level folder.
std::optional<fs::path> landing(std::string_view path) {
  if (path.starts_with('/')) {
    return std::nullopt;
  }
  std::vector<std::string> kept;
  for (std::string& part : split(path)) {
    if (part == "..") {
      return std::nullopt;
    }
    if (!part.empty() && part != ".") {
      kept.push_back(std::move(part));
    }
  }
  if (kept.size() < 2) {
    return std::nullopt;
  }
  fs::path relative;
  for (auto part = std::next(kept.begin()); part != kept.end(); ++part) {
    relative /= *part;
  }
  return relative;
}

// Clears the scratch folder and makes root in it, empty.
fs::path fresh_root(const fs::path& scratch) {
  for (const auto& item : fs::directory_iterator(scratch)) {
    fs::remove_all(item.path());
  }
  const fs::path root = scratch / "root";
  fs::create_directory(root);
  // A set-group-ID temporary folder would hand its bit down to every folder made below it.
  fs::permissions(root, fs::perms::owner_all);
  return root;
}

// Whether a link whose folders below root are `depth` deep, pointing at `target`, stays inside root when its
// target is read as text alone.
bool inside_as_text(std::size_t depth, std::string_view target) {
  if (target.starts_with('/')) {
    return false;
  }
  for (const std::string& part : split(target)) {
    if (part == "..") {
      if (depth == 0) {
        return false;
      }
      --depth;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
  }
  return true;
}

std::string link_target(const fs::path& link) {
  std::error_code error;
  const fs::path target = fs::read_symlink(link, error);
  if (error) {
    fail("an unreadable symbolic link: " + link.string());
  }
  return target.string();
}

// Whether a walk from the folders `at` below root along `pending` stays inside root, following the links on
// disk as the kernel does: a link's target replaces it, and ".." climbs from where the link led. A name that
// is not there is taken as it stands; a walk through more links than the kernel follows leads nowhere.
bool inside_when_followed(const fs::path& root, std::vector<std::string> at,
                          std::deque<std::string> pending) {
  int followed = 0;
  while (!pending.empty()) {
    const std::string part = std::move(pending.front());
    pending.pop_front();
    if (part.empty() || part == ".") {
      continue;
    }
    if (part == "..") {
      if (at.empty()) {
        return false;
      }
      at.pop_back();
      continue;
    }
    fs::path here = root;
    for (const std::string& folder : at) {
      here /= folder;
    }
    here /= part;
    struct stat info {};
    if (lstat(here.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      at.push_back(part);
      continue;
    }
    if (++followed > kMaxLinksFollowed) {
      return true;
    }
    const std::string target = link_target(here);
    if (target.starts_with('/')) {
      return false;
    }
    const auto parts = split(target);
    pending.insert(pending.begin(), parts.begin(), parts.end());
  }
  return true;
}

void check_link(const fs::path& root, const fs::path& link) {
  std::vector<std::string> folders;
  for (const fs::path& part : link.lexically_relative(root).parent_path()) {
    folders.push_back(part.string());
  }
  const std::string target = link_target(link);
  if (!inside_as_text(folders.size(), target)) {
    fail("a symbolic link points outside root: " + link.string() + " -> " + target);
  }
  if (!inside_when_followed(root, std::move(folders), split(target))) {
    fail("a symbolic link leads outside root through other links: " + link.string() + " -> " + target);
  }
}

void check_scratch(const fs::path& scratch, const fs::path& root) {
  for (const auto& item : fs::directory_iterator(scratch)) {
    if (item.path() != root) {
      fail("something appeared beside root: " + item.path().string());
    }
  }
  if (!fs::is_directory(fs::symlink_status(root))) {
    fail("root is no longer a folder");
  }
}

void check_tree(const fs::path& root) {
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    struct stat info {};
    if (lstat(item.path().c_str(), &info) != 0) {
      fail("an entry vanished while it was looked at: " + item.path().string());
    }
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
      fail("a device, FIFO or socket was unpacked: " + item.path().string());
    }
    if ((info.st_mode & (S_ISUID | S_ISGID | S_ISVTX)) != 0) {
      fail("a set-user-ID, set-group-ID or sticky bit was kept: " + item.path().string());
    }
    if (S_ISLNK(info.st_mode)) {
      check_link(root, item.path());
    }
  }
}

std::string content_of(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

void check_files(const fs::path& root, const std::vector<Entry>& files) {
  for (const Entry& file : files) {
    const auto relative = landing(file.path);
    if (!relative) {
      continue;
    }
    const fs::path path = root / *relative;
    if (!fs::is_regular_file(fs::symlink_status(path))) {
      fail("the unpacking succeeded without the file " + file.path);
    }
    if (content_of(path) != file.path) {
      fail("the file " + file.path + " holds something else");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Scratch scratch;
  const auto archive =
      write_archive(read_entries(std::string_view(reinterpret_cast<const char*>(data), size)));
  if (!archive) {
    return 0;
  }
  const fs::path root = fresh_root(scratch.path());
  const auto unpacked = larkmoor::updater::unpack_update(archive->bytes, root);
  check_scratch(scratch.path(), root);
  check_tree(root);
  if (unpacked) {
    check_files(root, archive->files);
  }
  return 0;
}
