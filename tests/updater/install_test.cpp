// Installing an update into a scratch installation directory: the tree is replaced whole or not at all, also
// when the installation is killed at any step, and directories that are not ours are never touched.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "loopback_server.hpp"
#include "updater/install.hpp"
#include "updater/work_folder.hpp"

// Drives install_update against a small installed tree and a tar.gz packed by the system's tar,
// then judges the outcome by comparing snapshots of the tree and the names lying beside it. The
// fixture builds both trees and remembers their snapshots; tests that run several rounds rebuild
// the old tree from its snapshot, since a round may have replaced it. Lost write access is
// simulated by changing the effective user or a folder's mode, which affects the whole process, so
// the guards end before results are checked. Killed installations run in a separate helper
// process, and a second installation in this process then has to clean up after them.
extern char** environ;

namespace larkmoor::updater {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::read_file;
using testing::ScratchFolder;
using testing::TemporaryDirectory;

// Doubles as the marker's content in `.bundle-id` (with a newline after it) and as the identifier
// handed to install_update; the installation is replaced when the two agree.
constexpr const char* kId = "com.halvex.larkmoor";

using Tree = std::map<std::string, std::string>;

// Every entry below `root`: files by content, folders as "<dir>", links as "-> target".
Tree snapshot(const fs::path& root) {
  // A sorted map makes two snapshots comparable whatever order the folder is listed in. Modes and
  // times are not recorded, so tests that care about them check them separately. The iterator does
  // not descend into linked folders, so "current" gives one entry and nothing below it.
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Lexically: fs::relative resolves links, which filed the link "current" under its target's name, so that
    // whichever of the two the folder listed last took the other's place.
    const std::string name = entry.path().lexically_relative(root).string();
    // Asked before is_directory, which follows links: "current" points to a folder and would
    // otherwise be filed as "<dir>", hiding a link that was unpacked as a real folder.
    if (entry.is_symlink()) {
      tree[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      tree[name] = "<dir>";
    } else {
      std::ifstream file(entry.path(), std::ios::binary);
      std::stringstream text;
      text << file.rdbuf();
      tree[name] = text.str();
    }
  }
  return tree;
}

// Makes missing parent folders and replaces the content of an existing file, so tests can use it
// both to build trees and to overwrite a marker in place.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class Install : public ::testing::Test {
 protected:
  // Lays the old tree out where it is installed and packs the new one from a folder next to it.
  // The snapshots come last, when both trees are complete.
  Install() {
    write(bundle() / ".bundle-id", std::string(kId) + "\n");
    write(bundle() / "larkmoor", "old shell");
    write(bundle() / "old" / "data.txt", "old data");
    // A mode of its own, whatever the user's umask made it (Debian 13's users get 002).
    fs::permissions(bundle(), fs::perms(0755));
    write(root() / "new" / "Larkmoor" / ".bundle-id", std::string(kId) + "\n");
    write(root() / "new" / "Larkmoor" / "larkmoor", "new shell");
    write(root() / "new" / "Larkmoor" / "new" / "data.txt", "new data");
    // The target is relative to the link's own folder, so the link still resolves after the tree
    // has been unpacked elsewhere and moved into place.
    fs::create_directory_symlink("new", root() / "new" / "Larkmoor" / "current");
    // With -C the entries start at "Larkmoor/", the single top folder of the archive. The new
    // tree's snapshot is taken inside that folder, so its keys read "larkmoor", not
    // "Larkmoor/larkmoor", and match those of the installed tree.
    const std::string tar =
        "tar -C '" + (root() / "new").string() + "' -czf '" + archive_path().string() + "' Larkmoor";
    if (std::system(tar.c_str()) != 0) {
      throw std::runtime_error("tar failed");
    }
    old_tree_ = snapshot(bundle());
    new_tree_ = snapshot(root() / "new" / "Larkmoor");
  }

  [[nodiscard]] fs::path root() const { return scratch_.path(); }
  [[nodiscard]] fs::path bundle() const { return root() / "installed" / "Larkmoor"; }
  [[nodiscard]] fs::path archive_path() const { return root() / "update.tar.gz"; }
  [[nodiscard]] std::string archive() const { return read_file(archive_path()); }
  // What lies beside B.
  [[nodiscard]] std::vector<std::string> beside() const {
    // The installation itself is among the names, so a folder with nothing left over gives just
    // "Larkmoor". The listing has no fixed order; a test expecting several names must compare them
    // unordered.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(bundle().parent_path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  ScratchFolder scratch_;
  Tree old_tree_;
  Tree new_tree_;
};

// The result includes the set-user-ID and set-group-ID bits, so a file left at 06755 does not
// compare equal to 0755.
fs::perms mode_of(const fs::path& path) {
  return fs::status(path).permissions();
}

TEST_F(Install, ReplacesTheWholeTreeAndItsTime) {
  // The old folder is dated 48 hours back and the new time must be later than 47 hours after that,
  // which is about one hour ago. A tree that took over the old time fails; one stamped during the
  // test passes.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(bundle(), old_time);
  fs::permissions(bundle(), fs::perms(0751));
  // The two empty members are the callback told of each step and the one that asks the
  // administrator; this process may write beside the installation, so neither is needed.
  const auto installed = install_update(archive(), {bundle(), kId, {}, {}});
  ASSERT_TRUE(installed.has_value()) << installed.error();
  EXPECT_EQ(snapshot(bundle()), new_tree_);
  EXPECT_GT(fs::last_write_time(bundle()), old_time + std::chrono::hours(47));
  EXPECT_EQ(mode_of(bundle()), fs::perms(0751)) << "the new tree is reached as the old one was";
  EXPECT_THAT(beside(), ::testing::ElementsAre("Larkmoor"));
}

// Starts the program directly, without a shell or a PATH search, so the first element must be a
// path. The arguments are copied because posix_spawn wants mutable strings. A failed start, a
// death by signal and a nonzero exit status all answer false.
bool run(const std::vector<std::string>& command) {
  std::vector<std::string> args = command;
  std::vector<char*> argv;
  for (auto& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = 0;
  return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 &&
         waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// While it lives, this process may not write into `folder`: as root it acts as nobody (the scratch folders
// are opened up for reading), otherwise the folder is made read-only. `as_administrator` lifts that for the
// stand-in of the system's administrator prompt.
class WithoutWriteAccess {
 public:
  // As root, the scratch folder is opened up before the user changes, because nobody could not
  // change the mode of a folder root owns. Only the effective user is switched, which lets lift()
  // go back to root later.
  WithoutWriteAccess(const fs::path& scratch, fs::path folder) : folder_(std::move(folder)) {
    if (root_) {
      fs::permissions(scratch, fs::perms(0755));
      EXPECT_EQ(seteuid(kNobody), 0);
    } else {
      fs::permissions(folder_, fs::perms(0555));
    }
  }
  ~WithoutWriteAccess() { lift(); }
  WithoutWriteAccess(const WithoutWriteAccess&) = delete;
  WithoutWriteAccess& operator=(const WithoutWriteAccess&) = delete;

  // Runs `work` with the rights taken away restored.
  bool as_administrator(const std::function<bool()>& work) {
    // Rights are restored before `work` starts, so a process it spawns inherits them, and are
    // taken away again afterwards, so the rest of the installation runs as restricted as before.
    // The answer of `work` is passed on unchanged.
    lift();
    const bool succeeded = work();
    if (root_) {
      EXPECT_EQ(seteuid(kNobody), 0);
    } else {
      fs::permissions(folder_, fs::perms(0555));
    }
    return succeeded;
  }

 private:
  static constexpr uid_t kNobody = 65534;
  void lift() {
    if (root_) {
      EXPECT_EQ(seteuid(0), 0);
    } else {
      fs::permissions(folder_, fs::perms(0755));
    }
  }
  // Read once, before the constructor drops root. Asking again later would see nobody's id, and
  // lift() would then change a mode instead of returning to root.
  bool root_ = geteuid() == 0;
  fs::path folder_;
};

// The administrator's command with `line` run right after the script's copy of the unpacked tree.
std::vector<std::string> with_line_after_copy(std::vector<std::string> command, const std::string& line) {
  // The command's third element is the script text; the paths follow as separate arguments.
  std::string& script = command.at(2);
  const std::size_t copy = script.find("\ncp -R ");
  if (copy == std::string::npos) {
    ADD_FAILURE() << "the script copies no more";
    return command;
  }
  // `copy` is the newline before the cp command, so the search for the end of that line starts one
  // past it. In "a\ncp -R x y\nb" the copy is found at 1, the next newline at 11, and the text
  // goes in at 12, just before "b".
  script.insert(script.find('\n', copy + 1) + 1, line + "\n");
  return command;
}

TEST_F(Install, WithoutWriteAccessTheAdministratorPutsTheTreeInPlaceOrNothingChanges) {
  // What happens between the prompt and the privileged script: the user's answer, and what changes meanwhile
  // (the unpacked tree is the user's, so anything of the user's could change it). The copy's faults are made
  // by a line put into the script after its copy: what a full disk, a failing device or a tree changed while
  // it was copied would leave.
  enum class Meanwhile {
    kNothing,
    kCancelled,
    kBNoLongerOurs,
    kFifoInTree,
    kSetIdFileInTree,
    kCopyLostAFile,
    kCopyCutAFileShort,
    kTreeGrewDuringTheCopy,
  };
  struct Case {
    const char* name;
    Meanwhile meanwhile;
    bool replaced;
  };
  // The lines rely on the script having set the shell variables `staged` and `unpacked` by the
  // time its copy is done, so renaming them there means changing these too. Each fault makes the
  // copy differ from its source: a file missing, a file emptied, or an entry the source gained.
  // The other cases insert ":", which does nothing.
  const auto fault_after_copy = [](Meanwhile meanwhile) -> std::string {
    switch (meanwhile) {
      case Meanwhile::kCopyLostAFile:
        return R"(rm -- "$staged/tree/larkmoor")";
      case Meanwhile::kCopyCutAFileShort:
        return R"(: >"$staged/tree/new/data.txt")";
      case Meanwhile::kTreeGrewDuringTheCopy:
        return R"(echo late >"$unpacked/late")";
      default:
        return ":";
    }
  };
  for (const auto& [name, meanwhile, replaced] :
       {Case{"allowed", Meanwhile::kNothing, true}, Case{"cancelled", Meanwhile::kCancelled, false},
        Case{"B no longer ours when the script runs", Meanwhile::kBNoLongerOurs, false},
        Case{"a FIFO put into the unpacked tree", Meanwhile::kFifoInTree, false},
        Case{"a set-user-ID file put into the unpacked tree", Meanwhile::kSetIdFileInTree, true},
        Case{"the copy lost a file", Meanwhile::kCopyLostAFile, false},
        Case{"the copy cut a file short", Meanwhile::kCopyCutAFileShort, false},
        Case{"the unpacked tree grew during the copy", Meanwhile::kTreeGrewDuringTheCopy, false}}) {
    // The round before may have replaced the tree or changed its marker. Folders and plain files
    // are enough here because the old tree has no links; a "-> new" entry would be written out as
    // a file with that text.
    fs::remove_all(bundle());
    for (const auto& [entry, content] : old_tree_) {
      content == "<dir>" ? (void)fs::create_directories(bundle() / entry) : write(bundle() / entry, content);
    }
    fs::permissions(bundle(), fs::perms(0755));  // not the umask's
    std::vector<std::string> asked;
    std::expected<void, std::string> installed;
    {
      // Lives just as long as the installation: the checks below and the next round's remove_all
      // need the rights back. It is declared before the request because the callback uses it.
      WithoutWriteAccess locked(root(), bundle().parent_path());
      InstallRequest request{bundle(), kId, {}, [&](const std::vector<std::string>& command) {
                               asked = command;
                               // The fifth element is the unpacked tree. The FIFO and the set-ID
                               // file are put there before the rights are lifted, by the same user
                               // the installation runs as.
                               const fs::path unpacked = command.at(4);
                               if (meanwhile == Meanwhile::kFifoInTree) {
                                 mkfifo((unpacked / "pipe").c_str(), 0666);
                               } else if (meanwhile == Meanwhile::kSetIdFileInTree) {
                                 write(unpacked / "tool", "tool");
                                 chmod((unpacked / "tool").c_str(), 06755);
                               }
                               // A cancelled prompt answers false without running the script, so
                               // the installation has to cope with a command that did nothing at
                               // all.
                               return meanwhile != Meanwhile::kCancelled && locked.as_administrator([&] {
                                 if (meanwhile == Meanwhile::kBNoLongerOurs) {
                                   // Changed after the installation's own check and right before
                                   // the script starts, so a marker looked at just once, at the
                                   // beginning, would not catch it.
                                   write(bundle() / ".bundle-id", "com.example.other\n");
                                 }
                                 return run(with_line_after_copy(command, fault_after_copy(meanwhile)));
                               });
                             }};
      installed = install_update(archive(), request);
    }
    // Fatal, because the lines below index into the command. It also proves that the administrator
    // was asked in this round, since `asked` starts out empty each time.
    ASSERT_EQ(asked.size(), 7u) << name;
    EXPECT_EQ(asked[0], "/bin/sh") << name;
    EXPECT_THAT(asked[2], ::testing::Not(HasSubstr(bundle().string()))) << "paths are arguments, not script";
    EXPECT_EQ(asked[5], bundle().string()) << name;
    EXPECT_FALSE(fs::exists(asked[4])) << name << ": the unpacked tree is removed";
    if (replaced) {
      ASSERT_TRUE(installed.has_value()) << name << ": " << installed.error();
      Tree expected = new_tree_;
      if (meanwhile == Meanwhile::kSetIdFileInTree) {
        expected["tool"] = "tool";
        EXPECT_EQ(mode_of(bundle() / "tool"), fs::perms(0755)) << "set-ID bits dropped";
      }
      EXPECT_EQ(snapshot(bundle()), expected) << name;
      EXPECT_EQ(mode_of(bundle()), fs::perms(0755)) << "B's mode, not the private unpack folder's";
    } else {
      ASSERT_FALSE(installed.has_value()) << name;
      // A refusal at the prompt and a fault inside the script are reported with the same message.
      EXPECT_EQ(installed.error(), "Failed to move the new app into place") << name;
      Tree expected = old_tree_;
      // The foreign marker is the test's own change and must still be there: a refused
      // installation does not put the old one back.
      if (meanwhile == Meanwhile::kBNoLongerOurs) {
        expected[".bundle-id"] = "com.example.other\n";
      }
      EXPECT_EQ(snapshot(bundle()), expected) << name;
    }
    EXPECT_THAT(beside(), ::testing::ElementsAre("Larkmoor")) << name;
  }
}

TEST_F(Install, OnlyADedicatedInstallationIsReplaced) {
  write(bundle() / ".bundle-id", "com.example.other\n");
  auto refused = install_update(archive(), {bundle(), kId, {}, {}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_THAT(refused.error(), HasSubstr("is not an installation of its own; nothing was replaced."));
  // A missing marker is refused just like one that names another application.
  fs::remove(bundle() / ".bundle-id");
  EXPECT_FALSE(install_update(archive(), {bundle(), kId, {}, {}}).has_value());
  EXPECT_THAT(beside(), ::testing::ElementsAre("Larkmoor"));
  // The shared system folders are passed to the check alone, never to install_update, so no
  // installation is attempted on them.
  for (const char* shared : {"/", "/usr", "/usr/bin", "/opt", "/usr/local/bin"}) {
    EXPECT_FALSE(check_installation(shared, kId).has_value()) << shared;
  }
  EXPECT_FALSE(check_installation(root() / "missing", kId).has_value());
}

TEST_F(Install, ARefusedArchiveLeavesTheInstallationAsItWas) {
  write(root() / "evil" / "x", "x");
  // Overwrites the fixture's archive with one whose single file is stored as "Larkmoor/../../x".
  // Unpacked in a folder D, that name would lead to "x" in D's parent, outside the unpack folder.
  const std::string tar = "tar -C '" + (root() / "evil").string() + "' -czf '" + archive_path().string() +
                          "' --transform 's,^x,Larkmoor/../../x,' x 2>/dev/null";
  ASSERT_EQ(std::system(tar.c_str()), 0);
  const auto refused = install_update(archive(), {bundle(), kId, {}, {}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_THAT(refused.error(), HasSubstr("refused archive entry"));
  EXPECT_EQ(snapshot(bundle()), old_tree_);
  EXPECT_THAT(beside(), ::testing::ElementsAre("Larkmoor"));
}

// Runs install_helper paused at `step` (with `temporary` as its temporary directory), kills it with SIGKILL
// there, and answers what it printed.
std::string kill_at(const fs::path& archive, const fs::path& bundle, int step,
                    const std::optional<fs::path>& temporary = std::nullopt) {
  // The order is that of the helper's command line. Without a temporary directory the last
  // argument is left out, and the helper keeps the inherited one and its user.
  std::vector<std::string> args = {LARKMOOR_INSTALL_HELPER, archive.string(), bundle.string(), kId,
                                   std::to_string(step)};
  if (temporary) {
    args.push_back(temporary->string());
  }
  std::vector<char*> argv;
  for (auto& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) {
    return "pipe";
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the writing end must go before the reading starts; while it is open, a
  // helper that exits without a full line would leave the read waiting for ever.
  close(out[1]);
  std::string said;
  char c = 0;
  // Stops at the newline, because a paused helper keeps the pipe open and the end of the stream
  // would not come. A helper that never pauses gives its outcome line instead, and a failed start
  // gives an empty string.
  while (spawned == 0 && ::read(out[0], &c, 1) == 1 && c != '\n') {
    said.push_back(c);
  }
  close(out[0]);
  if (spawned == 0) {
    // SIGKILL cannot be caught, so no destructor of the helper runs and its folders stay as they
    // were. Waiting for it means that its file locks are gone too before the next installation
    // looks at them.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return said;
}

TEST_F(Install, KilledAtAnyStepTheInstallationIsWholeAndTheNextOneCleansUp) {
  // The numbers are those of the helper's STEP argument. Removing the parent folder also clears
  // whatever lies beside the installation.
  for (int step = 0; step <= 3; ++step) {
    // Start each round from the old tree.
    fs::remove_all(bundle().parent_path());
    for (const auto& [name, content] : old_tree_) {
      if (content == "<dir>") {
        fs::create_directories(bundle() / name);
      } else {
        write(bundle() / name, content);
      }
    }
    ASSERT_EQ(kill_at(archive_path(), bundle(), step), "paused") << step;
    const Tree after = snapshot(bundle());
    EXPECT_TRUE(after == old_tree_ || after == new_tree_) << "step " << step;
    // The exchange is the turning point: killed at 0 or 1 the old tree is still in place, at 2 or
    // 3 the new one is.
    EXPECT_EQ(after == new_tree_, step >= 2) << "step " << step;

    // At steps 2 and 3 this installs the new tree over itself, so cleaning up must not depend on
    // the old tree still being there.
    const auto installed = install_update(archive(), {bundle(), kId, {}, {}});
    ASSERT_TRUE(installed.has_value()) << installed.error();
    EXPECT_EQ(snapshot(bundle()), new_tree_) << "step " << step;
    EXPECT_THAT(beside(), ::testing::ElementsAre("Larkmoor")) << "step " << step;
  }
}

}  // namespace
}  // namespace larkmoor::updater

namespace larkmoor::updater {
namespace {

// What a killed installation of `application` leaves: a work folder with part of a tree, and the marker
// (without `application`, a folder that only has the name).
void leave(const fs::path& folder, const std::optional<std::string>& application) {
  write(folder / "tree" / "larkmoor", "part of a tree");
  if (application) {
    write(folder / kWorkMarker, *application + "\n");
  }
}

TEST_F(Install, WhatKilledInstallationsLeftIsKnownByItsMarker) {
  const TemporaryDirectory temporary;
  const fs::path parent = bundle().parent_path();
  leave(parent / "shell_updated_app.ours01", kId);
  leave(parent / "shell_current_app.ours02", kId);
  // An empty folder without a marker is expected to go, while the one below that holds files but
  // no marker must stay: nothing shows whose those files are.
  fs::create_directory(parent / "shell_updated_app.empty0");
  leave(parent / "shell_updated_app.theirs", std::nullopt);
  leave(parent / "shell_current_app.others", "com.example.other");
  leave(parent / "shell_updated_app.in-use", kId);
  leave(temporary.path() / "shell_updated_app.ours03", kId);
  leave(temporary.path() / "shell_updated_app.theirs", std::nullopt);
  // Another process's installation is still at work in this one: it holds the marker locked.
  const int held = open((parent / "shell_updated_app.in-use" / kWorkMarker).c_str(), O_RDONLY | O_CLOEXEC);
  // A flock lock belongs to the opened file, not to the process, so it also holds against the
  // installation in this same process, which opens the marker anew. It has to last until
  // install_update has returned.
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const auto installed = install_update(archive(), {bundle(), kId, {}, {}});
  close(held);
  ASSERT_TRUE(installed.has_value()) << installed.error();
  EXPECT_EQ(snapshot(bundle()), new_tree_);
  EXPECT_THAT(beside(),
              ::testing::UnorderedElementsAre("Larkmoor", "shell_updated_app.theirs",
                                              "shell_current_app.others", "shell_updated_app.in-use"));
  EXPECT_THAT(temporary.names(), ::testing::ElementsAre("shell_updated_app.theirs"));
}

TEST_F(Install, KilledBeforeTheAdministratorIsAskedTheNextOneCleansTheTemporaryDirectory) {
  const TemporaryDirectory temporary;
  // Without write access beside B (as root, the helper acts as nobody), the installation unpacks into the
  // temporary directory for the administrator, and is killed there.
  const bool as_root = geteuid() == 0;
  // As root, the scratch folder is opened so that nobody can reach the archive and the
  // installation, whose parent root owns. Otherwise that parent is made read-only for the user
  // running the test.
  fs::permissions(as_root ? root() : bundle().parent_path(), fs::perms(as_root ? 0755 : 0555));
  const std::string said =
      kill_at(archive_path(), bundle(), static_cast<int>(InstallStep::kUnpacked), temporary.path());
  fs::permissions(bundle().parent_path(), fs::perms(0755));
  ASSERT_EQ(said, "paused");
  const auto left = temporary.names();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_THAT(left.front(), ::testing::StartsWith("shell_updated_app."));
  EXPECT_EQ(snapshot(bundle()), old_tree_);

  // This time the process may write beside the installation, yet it still has to look in the
  // temporary directory for what the killed one left there.
  const auto installed = install_update(archive(), {bundle(), kId, {}, {}});
  ASSERT_TRUE(installed.has_value()) << installed.error();
  EXPECT_EQ(snapshot(bundle()), new_tree_);
  EXPECT_THAT(temporary.names(), ::testing::IsEmpty());
  EXPECT_THAT(beside(), ::testing::ElementsAre("Larkmoor"));
}

}  // namespace
}  // namespace larkmoor::updater

namespace larkmoor::updater {
namespace {

// While it lives, a process running as root acts as nobody: to root, nothing is read-only.
class AsSomeoneElseWhenRoot {
 public:
  AsSomeoneElseWhenRoot() {
    if (root_) {
      EXPECT_EQ(seteuid(65534), 0);
    }
  }
  ~AsSomeoneElseWhenRoot() {
    if (root_) {
      EXPECT_EQ(seteuid(0), 0);
    }
  }
  AsSomeoneElseWhenRoot(const AsSomeoneElseWhenRoot&) = delete;
  AsSomeoneElseWhenRoot& operator=(const AsSomeoneElseWhenRoot&) = delete;

 private:
  // Kept from before the switch, so the destructor knows whether there is a root identity to
  // return to.
  bool root_ = geteuid() == 0;
};

// An archive may make folders read-only: an old tree, or what a killed installation left, is removed whole
// all the same.
TEST(WorkFolders, GoWholeWithFoldersAnArchiveMadeReadOnly) {
  // Declared outside the inner block, so its folder is listed and removed after the original user
  // is back.
  const TemporaryDirectory temporary;
  // The file comes first, since nothing can be created in a folder once it is 0555 or 0500.
  // Deleting an entry needs write permission on the folder holding it, so a removal has to change
  // these modes before it can empty the tree.
  const auto read_only_tree = [](const fs::path& tree) {
    write(tree / "read-only" / "file", "file");
    fs::permissions(tree / "read-only", fs::perms(0555));
    fs::permissions(tree, fs::perms(0500));
  };
  {
    // The folders are made after the switch and so belong to the user that must remove them; an
    // owner may change modes even on a folder that is read-only to it.
    const AsSomeoneElseWhenRoot someone;
    const fs::path left = temporary.path() / (std::string(kStagingPrefix) + ".left01");
    write(left / kWorkMarker, std::string(kId) + "\n");
    read_only_tree(left / "tree");
    auto work = WorkFolder::make(temporary.path(), kStagingPrefix, kId);
    ASSERT_TRUE(work.has_value()) << std::strerror(work.error());
    read_only_tree(work->path() / "tree");
    // Two ways of removal are covered: the folder this process made goes through its own object,
    // and "left01" is found by its prefix and marker.
    work->remove();
    remove_leftovers(temporary.path(), {kStagingPrefix}, kId);
  }
  EXPECT_THAT(temporary.names(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace larkmoor::updater

namespace larkmoor::updater {
namespace {

// The archive of the new tree with `version` as its version file (none when absent).
std::string archive_naming(const fs::path& scratch, const std::optional<std::string>& version) {
  const fs::path tree = scratch / "versioned" / "Larkmoor";
  // Clears the round before, so that a version file written then does not end up in an archive
  // meant to have none.
  fs::remove_all(scratch / "versioned");
  write(tree / ".bundle-id", std::string(kId) + "\n");
  write(tree / "larkmoor", "new shell");
  if (version) {
    write(tree / std::string(kVersionFile), *version);
  }
  const fs::path archive = scratch / "versioned.tar.gz";
  const std::string tar =
      "tar -C '" + tree.parent_path().string() + "' -czf '" + archive.string() + "' Larkmoor";
  if (std::system(tar.c_str()) != 0) {
    throw std::runtime_error("tar failed");
  }
  return read_file(archive);
}

TEST_F(Install, AnArchiveOfAnotherVersionThanTheOfferedOneIsRefused) {
  // A missing version file is accepted, and a newline after the version makes no difference.
  // Otherwise the version must be the offered one in full: 0.2.0+2 is refused although build
  // metadata does not count in semantic versioning's order of precedence.
  const struct {
    std::optional<std::string> named;  // by the archive's version file
    std::optional<std::string> error;  // none: installed
  } cases[] = {
      {"0.2.0\n", std::nullopt},
      {"0.2.0", std::nullopt},
      {std::nullopt, std::nullopt},
      {"0.1.0\n", "The update holds version 0.1.0, not the offered version 0.2.0; nothing was replaced."},
      {"0.2.0-rc.1\n",
       "The update holds version 0.2.0-rc.1, not the offered version 0.2.0; nothing was replaced."},
      {"0.2.0+2\n", "The update holds version 0.2.0+2, not the offered version 0.2.0; nothing was replaced."},
      // The archive's own text is not repeated.
      {"latest\n",
       "The update's version file names no version, not the offered version 0.2.0; nothing was replaced."},
      {"\xff\x01\n",
       "The update's version file names no version, not the offered version 0.2.0; nothing was replaced."},
  };
  for (const bool as_administrator : {false, true}) {
    for (const auto& [named, error] : cases) {
      const std::string what =
          named.value_or("no version file") + (as_administrator ? " (administrator)" : "");
      fs::remove_all(bundle());
      for (const auto& [entry, content] : old_tree_) {
        content == "<dir>" ? (void)fs::create_directories(bundle() / entry)
                           : write(bundle() / entry, content);
      }
      const std::string archive = archive_naming(root(), named);
      bool asked = false;
      std::expected<void, std::string> installed;
      {
        // Optional because the first pass keeps its write access. The callback dereferences it,
        // which holds as long as the administrator is asked only in the pass that filled it.
        std::optional<WithoutWriteAccess> locked;
        if (as_administrator) {
          locked.emplace(root(), bundle().parent_path());
        }
        InstallRequest request{bundle(), kId, {}, [&](const std::vector<std::string>& command) {
                                 asked = true;
                                 return locked->as_administrator([&] { return run(command); });
                               }};
        request.version = *parse_semver("0.2.0");
        installed = install_update(archive, request);
      }
      if (error) {
        ASSERT_FALSE(installed.has_value()) << what;
        EXPECT_EQ(installed.error(), *error) << what;
        EXPECT_EQ(snapshot(bundle()), old_tree_) << what;
        EXPECT_FALSE(asked) << what << ": refused before the administrator is asked";
      } else {
        ASSERT_TRUE(installed.has_value()) << what << ": " << installed.error();
        // The archive here has fewer files than the fixture's new tree, so one file's content is
        // compared and not the whole snapshot.
        EXPECT_EQ(read_file(bundle() / "larkmoor"), "new shell") << what;
        EXPECT_EQ(asked, as_administrator) << what;
      }
      EXPECT_THAT(beside(), ::testing::ElementsAre("Larkmoor")) << what;
    }
  }
}

}  // namespace
}  // namespace larkmoor::updater
