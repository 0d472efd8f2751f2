// Unpacking update archives made here with libarchive: a good one lands below the target without its top
// folder; hostile ones are refused before anything leaves the target.
#include "updater/unpack.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace larkmoor::updater {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;

// One member of a test archive. The defaults describe a plain file; `hard_link` takes precedence
// over `type` when the archive is written.
struct Entry {
  std::string path;
  mode_t type = AE_IFREG;
  int perm = 0644;
  std::string content;  // a file's bytes, or a link's target
  bool hard_link = false;
};

// A fixed moment in the past, so a file that merely got the time of unpacking cannot pass for one
// whose archived time was restored.
constexpr time_t kArchivedTime = 1'700'000'000;

// Writes the entries in the order given, which matters: several cases depend on a link being
// unpacked before the entry that goes through it.
std::string gzip_tar(const std::vector<Entry>& entries) {
  // The whole compressed archive has to fit in this 1 MiB. Large content is fine as long as it
  // compresses well, as the runs of zeros in the size test do.
  std::vector<char> buffer(1 << 20);
  std::size_t used = 0;
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
  for (const Entry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_perm(entry, static_cast<mode_t>(e.perm));
    archive_entry_set_mtime(entry, kArchivedTime, 0);
    // A hard link is stored as a regular file entry with a link name, size 0 and no data, so
    // `content` goes into the name and the write below is skipped.
    if (e.hard_link) {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_hardlink(entry, e.content.c_str());
      archive_entry_set_size(entry, 0);
    } else {
      archive_entry_set_filetype(entry, e.type);
      if (e.type == AE_IFLNK) {
        archive_entry_set_symlink(entry, e.content.c_str());
      }
      // The size in the header has to match the bytes written after it; links, folders and devices
      // carry none.
      archive_entry_set_size(entry, e.type == AE_IFREG ? static_cast<la_int64_t>(e.content.size()) : 0);
    }
    archive_write_header(writer, entry);
    if (e.type == AE_IFREG && !e.hard_link) {
      archive_write_data(writer, e.content.data(), e.content.size());
    }
    archive_entry_free(entry);
  }
  // Closing flushes the gzip filter and the end of the archive, so `used` is final only after this
  // call.
  archive_write_close(writer);
  archive_write_free(writer);
  // Built from pointer and length, since compressed data may contain zero bytes that would end a C
  // string early.
  return {buffer.data(), used};
}

// Gives each test a fresh temporary folder with two siblings, `update` as the target and `outside`
// as the place an escaping entry would reach through "../outside".
class Unpack : public ::testing::Test {
 protected:
  Unpack() {
    // mkdtemp replaces the trailing X characters in place, so it needs a writable string and not a
    // temporary or a literal.
    std::string pattern = (fs::temp_directory_path() / "larkmoor-unpack-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    fs::create_directories(root_ / "update");
    fs::create_directories(root_ / "outside");
  }
  // remove_all deletes symbolic links themselves and does not follow them, so links left by a test
  // do not widen the cleanup.
  ~Unpack() override { fs::remove_all(root_); }

  [[nodiscard]] fs::path target() const { return root_ / "update"; }

  // A missing file reads as an empty string, so comparing with non-empty text also checks that the
  // file exists.
  [[nodiscard]] std::string read(const fs::path& path) const {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  fs::path root_;
};

TEST_F(Unpack, AGoodArchiveLandsWithoutItsTopFolder) {
  // The symlink's target is relative to the link's own folder, but the hard link names its target
  // by full archive path, top folder included, so that name has to be stripped like an entry's.
  // "share/icons" has no entry of its own and must be created for icon.png.
  const auto unpacked =
      unpack_update(gzip_tar({{"Larkmoor/", AE_IFDIR, 0755, ""},
                              {"Larkmoor/larkmoor", AE_IFREG, 04755, "binary"},
                              {"Larkmoor/share/", AE_IFDIR, 0755, ""},
                              {"Larkmoor/share/icons/icon.png", AE_IFREG, 0644, "png"},
                              {"Larkmoor/share/current", AE_IFLNK, 0777, "icons/icon.png"},
                              {"Larkmoor/share/copy", AE_IFREG, 0644, "Larkmoor/larkmoor", true}}),
                    target());
  ASSERT_TRUE(unpacked.has_value()) << unpacked.error();
  EXPECT_EQ(read(target() / "larkmoor"), "binary");
  EXPECT_EQ(read(target() / "share/icons/icon.png"), "png");
  EXPECT_EQ(fs::read_symlink(target() / "share/current"), "icons/icon.png");
  EXPECT_EQ(read(target() / "share/copy"), "binary");
  struct stat info {};
  ASSERT_EQ(stat((target() / "larkmoor").c_str(), &info), 0);
  // The mask keeps the permission and special bits and leaves out the file type: archived 04755
  // becomes 0755.
  EXPECT_EQ(info.st_mode & 07777, 0755u) << "set-user-ID dropped, the rest kept";
  // Times as archived, a folder's too although entries were unpacked into it after it.
  for (const char* name : {"larkmoor", "share", "share/current", "share/icons/icon.png"}) {
    // lstat looks at "share/current" itself; stat would follow the link and report the icon's time
    // instead.
    ASSERT_EQ(lstat((target() / name).c_str(), &info), 0) << name;
    EXPECT_EQ(info.st_mtim.tv_sec, kArchivedTime) << name;
  }
}

TEST_F(Unpack, FoldersTakeTheirModeFromTheArchiveAsFilesDo) {
  // Archived and expected modes side by side. The special bits go and the rest stays: 03777 loses
  // 03000 and becomes 0777, 02750 loses 02000 and becomes 0750.
  const struct {
    const char* folder;
    int archived;
    mode_t unpacked;
  } cases[] = {
      // Wider than the process's umask lets a new folder be.
      {"open", 0775, 0775},
      {"private", 0700, 0700},
      // A file is unpacked into each after it: into these too.
      {"read-only", 0555, 0555},
      {"unsearchable", 0600, 0600},
      // Set-group-ID and sticky bits dropped.
      {"shared", 03777, 0777},
      {"setgid", 02750, 0750},
  };

  std::vector<Entry> entries = {{"Larkmoor/", AE_IFDIR, 0755, ""}};
  for (const auto& c : cases) {
    entries.push_back({"Larkmoor/" + std::string(c.folder) + "/", AE_IFDIR, c.archived, ""});
    entries.push_back({"Larkmoor/" + std::string(c.folder) + "/file", AE_IFREG, 0644, c.folder});
  }
  // With this umask a plain mkdir could give at most 0755, so "open" reaches 0775 only if the mode
  // is set explicitly afterwards. The umask belongs to the whole process, so it is put back before
  // an assertion can leave the test.
  const mode_t umask_before = umask(022);
  const auto unpacked = unpack_update(gzip_tar(entries), target());
  umask(umask_before);
  ASSERT_TRUE(unpacked.has_value()) << unpacked.error();
  for (const auto& c : cases) {
    const fs::path folder = target() / c.folder;
    struct stat info {};
    ASSERT_EQ(lstat(folder.c_str(), &info), 0) << c.folder;
    EXPECT_EQ(info.st_mode & 07777, c.unpacked) << c.folder;
    EXPECT_EQ(info.st_mtim.tv_sec, kArchivedTime) << c.folder;
    // Has to come after the mode check, as it changes the mode. A 0600 folder cannot be searched,
    // so its file could not be read, and a 0555 one would keep the fixture from deleting its
    // contents.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);  // to read it, and remove it later
    EXPECT_EQ(read(folder / "file"), c.folder);
  }
}

TEST_F(Unpack, HostileArchivesAreRefusedAndNothingLeavesTheTarget) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    const char* error;
  };
  // Two cases need tracing, with "top" stripped. The link d/l to "../f" stays inside, but the same
  // link under the name h, one level higher, would point above the target. The link a/b/l leads to
  // the target itself, so "a/b/l/.." is the target's parent, although by text alone it looks like
  // a/b.
  const std::vector<Case> cases = {
      {"absolute path", {{"/tmp/x", AE_IFREG, 0644, "x"}}, "refused archive entry /tmp/x"},
      {"parent component",
       {{"top/../../outside/x", AE_IFREG, 0644, "x"}},
       "refused archive entry top/../../"},
      {"symlink out, then a file through it",
       {{"top/out", AE_IFLNK, 0777, "../../outside"}, {"top/out/x", AE_IFREG, 0644, "x"}},
       "refused archive entry top/out: its link leads outside"},
      {"absolute symlink", {{"top/abs", AE_IFLNK, 0777, "/etc"}}, "refused archive entry top/abs"},
      {"symlink inside, then a file through it",
       {{"top/dir/", AE_IFDIR, 0755, ""},
        {"top/in", AE_IFLNK, 0777, "dir"},
        {"top/in/x", AE_IFREG, 0644, "x"}},
       "refused archive entry top/in/x"},
      {"hard link out",
       {{"top/h", AE_IFREG, 0644, "../outside/secret", true}},
       "refused archive entry top/h"},
      {"hard link to nothing",
       {{"top/h", AE_IFREG, 0644, "top/missing", true}},
       "refused archive entry top/h"},
      {"hard link to a symlink, a second name at another depth",
       {{"top/d/l", AE_IFLNK, 0777, "../f"}, {"top/h", AE_IFREG, 0644, "top/d/l", true}},
       "refused archive entry top/h"},
      {"a climb after a name, through a link that already climbed",
       {{"top/a/b/l", AE_IFLNK, 0777, "../.."}, {"top/up", AE_IFLNK, 0777, "a/b/l/.."}},
       "refused archive entry top/up: its link leads outside"},
      {"device node", {{"top/dev", AE_IFCHR, 0644, ""}}, "refused archive entry top/dev"},
      {"FIFO", {{"top/fifo", AE_IFIFO, 0644, ""}}, "refused archive entry top/fifo"},
  };
  // The temporary stream is destroyed at the end of the statement, so the file is written and
  // closed before the first case runs.
  std::ofstream(root_ / "outside" / "secret") << "secret";
  for (const Case& c : cases) {
    // Entries ahead of the refused one may already be unpacked, so each case starts from an empty
    // target and cannot lean on what an earlier one left.
    fs::remove_all(target());
    fs::create_directories(target());
    const auto unpacked = unpack_update(gzip_tar(c.entries), target());
    ASSERT_FALSE(unpacked.has_value()) << c.name;
    EXPECT_THAT(unpacked.error(), StartsWith(c.error)) << c.name;
    // One entry, `secret`, is all that may be there; a file written through an escaping link would
    // make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "outside"), fs::directory_iterator()), 1)
        << c.name;
    // The count alone would miss an existing file being overwritten, so the content is checked as
    // well.
    EXPECT_EQ(read(root_ / "outside" / "secret"), "secret") << c.name;
  }
}

TEST_F(Unpack, SizeAndEntryCountAreCapped) {
  // 65,536 bytes: one such file is below the 100,000 limit, two make 131,072. The refusal
  // therefore shows that the limit applies to the sum over the archive, not to a single file.
  const std::string big(1 << 16, '\0');
  const auto bomb = unpack_update(gzip_tar({{"top/a", AE_IFREG, 0644, big}, {"top/b", AE_IFREG, 0644, big}}),
                                  target(), UnpackLimits{100'000, 100});
  ASSERT_FALSE(bomb.has_value());
  EXPECT_EQ(bomb.error(), "the archive unpacks to more than 100000 bytes");
  fs::remove_all(target());
  fs::create_directories(target());
  // Two bytes in all are far below the size limit, so the entry limit of 1 is what refuses this
  // archive.
  const auto many = unpack_update(gzip_tar({{"top/a", AE_IFREG, 0644, "1"}, {"top/b", AE_IFREG, 0644, "2"}}),
                                  target(), UnpackLimits{100'000, 1});
  ASSERT_FALSE(many.has_value());
  EXPECT_EQ(many.error(), "the archive has more than 1 entries");
  // Input that is no archive at all comes back as an error too, rather than as an empty success.
  EXPECT_FALSE(unpack_update("not an archive", target()).has_value());
}

}  // namespace
}  // namespace larkmoor::updater
