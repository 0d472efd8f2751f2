// Installing a Debian package update: the package manager is asked, with administrator rights, to install a
// private copy of the verified package, which is gone afterwards.
#include "updater/install_deb.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "loopback_server.hpp"
#include "updater/work_folder.hpp"

namespace larkmoor::updater {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kId = "com.halvex.larkmoor";

const std::string kPackage =
    std::string("!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n") +
    std::string(4096, '\x7f');

// Filled in while the runner is being called, because the file and its folder no longer exist once
// install_deb returns.
struct Seen {
  std::vector<std::string> command;
  std::string content;
  fs::perms file_mode{};
  fs::perms folder_mode{};
};

// Stands in for the administrator prompt: looks at what it is asked to install and answers `allow`.
AdministratorRunner looking(Seen& seen, bool allow) {
  // `seen` is held by reference and has to outlive the runner. The package path is taken from the
  // last argument, so the command may not be empty.
  return [&seen, allow](const std::vector<std::string>& command) {
    seen.command = command;
    const fs::path file = command.back();
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    seen.content = text.str();
    seen.file_mode = fs::status(file).permissions();
    seen.folder_mode = fs::status(file.parent_path()).permissions();
    return allow;
  };
}

TEST(InstallDeb, ThePackageManagerGetsAPrivateCopyThatIsRemovedAfterwards) {
  // The copy has to go away whether the administrator agrees or refuses, so both answers run
  // through the same checks.
  for (const bool allowed : {true, false}) {
    Seen seen;
    const auto installed = install_deb(kPackage, kId, looking(seen, allowed));
    // ASSERT, since the lines below index the command.
    ASSERT_EQ(seen.command.size(), 3u);
    EXPECT_EQ(seen.command[0], "/usr/bin/dpkg");
    EXPECT_EQ(seen.command[1], "--install");
    EXPECT_TRUE(fs::path(seen.command[2]).is_absolute()) << "never read as an option";
    EXPECT_EQ(seen.content, kPackage);
    EXPECT_EQ(seen.file_mode, fs::perms(0600));
    EXPECT_EQ(seen.folder_mode, fs::perms(0700));
    EXPECT_FALSE(fs::exists(fs::path(seen.command[2]).parent_path()));
    if (allowed) {
      EXPECT_TRUE(installed.has_value()) << installed.error();
    } else {
      ASSERT_FALSE(installed.has_value());
      EXPECT_EQ(installed.error(), "Failed to install the new package");
    }
  }
}

TEST(InstallDeb, WhatAKilledInstallationLeftIsRemovedFirst) {
  const testing::TemporaryDirectory temporary;
  // A matching name is not enough for removal: the marker has to name this application. Folders
  // without a marker, or with another application's, stay.
  const struct {
    const char* name;
    const char* marker;  // the application it names, or none
    bool removed;
  } left[] = {
      {"shell_updated_package.ours01", "com.halvex.larkmoor\n", true},
      {"shell_updated_package.theirs", nullptr, false},
      {"shell_updated_package.others", "com.example.other\n", false},
  };
  for (const auto& [name, marker, removed] : left) {
    fs::create_directory(temporary.path() / name);
    // The temporary stream closes at the end of the statement, so the file is complete before
    // install_deb looks at the folder.
    std::ofstream(temporary.path() / name / "update.deb") << "part of a package";
    if (marker != nullptr) {
      std::ofstream(temporary.path() / name / kWorkMarker) << marker;
    }
  }
  Seen seen;
  ASSERT_TRUE(install_deb(kPackage, kId, looking(seen, true)).has_value());
  for (const auto& [name, marker, removed] : left) {
    EXPECT_EQ(fs::exists(temporary.path() / name), !removed) << name;
  }
  // The two are the folders ending in "theirs" and "others"; a third would be one that this
  // installation made and left behind.
  EXPECT_EQ(temporary.names().size(), 2u) << "the installation's own folder is gone";
}

TEST(InstallDeb, AnythingButADebianPackageIsRefusedWithoutAsking) {
  // Empty input, another format, and an ar archive whose first member is not debian-binary. The
  // last shows that the ar signature alone does not suffice.
  for (const std::string& bytes :
       {std::string(), std::string("\x1f\x8b gzip"), std::string("!<arch>\nother")}) {
    Seen seen;
    const auto installed = install_deb(bytes, kId, looking(seen, true));
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error(), "The update is not a Debian package.");
    // The runner records its command first of all, so an empty one shows that it was not called.
    EXPECT_TRUE(seen.command.empty());
  }
}

}  // namespace
}  // namespace larkmoor::updater
