// Installing a Debian package update: the package manager is asked, with administrator rights, to install a
// private copy of the verified package, which is gone afterwards.
#include "updater/install_deb.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace larkmoor::updater {
namespace {

namespace fs = std::filesystem;

const std::string kPackage =
    std::string("!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n") +
    std::string(4096, '\x7f');

struct Seen {
  std::vector<std::string> command;
  std::string content;
  fs::perms file_mode{};
  fs::perms folder_mode{};
};

// Stands in for the administrator prompt: looks at what it is asked to install and answers `allow`.
AdministratorRunner looking(Seen& seen, bool allow) {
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
  for (const bool allowed : {true, false}) {
    Seen seen;
    const auto installed = install_deb(kPackage, looking(seen, allowed));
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

TEST(InstallDeb, AnythingButADebianPackageIsRefusedWithoutAsking) {
  for (const std::string& bytes :
       {std::string(), std::string("\x1f\x8b gzip"), std::string("!<arch>\nother")}) {
    Seen seen;
    const auto installed = install_deb(bytes, looking(seen, true));
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error(), "The update is not a Debian package.");
    EXPECT_TRUE(seen.command.empty());
  }
}

}  // namespace
}  // namespace larkmoor::updater
