// The path plugin's rules on awkward inputs, and its directory names over the fake platform's folders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/fake_platform.hpp"
#include "plugins/core/path_plugin.hpp"
#include "plugins/core/path_rules.hpp"

namespace larkmoor {
namespace {

using platform::StandardDirectory;

// One input with the expected result of each single-path rule, so a row shows how the rules differ
// on the same text.
struct OneArgumentCase {
  const char* path;
  const char* normalized;
  const char* directory;
  const char* name;
  const char* extension;
};

TEST(PathRules, OnePathAtATime) {
  // normalize resolves dots and repeated slashes but keeps a trailing slash: a/../.. becomes "..",
  // since the first ".." cancels a and the second has nothing left to cancel, while /../a becomes
  // /a because nothing lies above the root. The other rules work on the text as written, so
  // dirname of //a/./b/.. is //a/./b. extname starts at the last dot of the final name, and a dot
  // that opens the name does not count, as in .bashrc.
  const OneArgumentCase cases[] = {
      // path                 normalize        dirname     basename      extname
      {"", ".", ".", "", ""},
      {"/", "/", "/", "", ""},
      {"//", "/", "/", "", ""},
      {".", ".", ".", ".", ""},
      {"..", "..", ".", "..", ""},
      {"./", "./", ".", ".", ""},
      {"a", "a", ".", "a", ""},
      {"a/", "a/", ".", "a", ""},
      {"/a", "/a", "/", "a", ""},
      {"//a/./b/..", "/a", "//a/./b", "..", ""},
      {"/a/b/", "/a/b/", "/a", "b", ""},
      {"a//b", "a/b", "a", "b", ""},
      {"a/../..", "..", "a/..", "..", ""},
      {"/../a", "/a", "/..", "a", ""},
      {"../../a/", "../../a/", "../..", "a", ""},
      {"a/./b/../../c", "c", "a/./b/../..", "c", ""},
      {".bashrc", ".bashrc", ".", ".bashrc", ""},
      {"a.b.c", "a.b.c", ".", "a.b.c", ".c"},
      {"dir.d/file", "dir.d/file", "dir.d", "file", ""},
      {"archive.tar.gz/", "archive.tar.gz/", ".", "archive.tar.gz", ".gz"},
      {"trailing.", "trailing.", ".", "trailing.", "."},
      {"/x/ünï.cödé", "/x/ünï.cödé", "/x", "ünï.cödé", ".cödé"},
  };
  for (const OneArgumentCase& c : cases) {
    EXPECT_EQ(path_rules::normalize(c.path), c.normalized) << "normalize " << c.path;
    EXPECT_EQ(path_rules::dirname(c.path), c.directory) << "dirname " << c.path;
    EXPECT_EQ(path_rules::basename(c.path), c.name) << "basename " << c.path;
    EXPECT_EQ(path_rules::extname(c.path), c.extension) << "extname " << c.path;
    EXPECT_EQ(path_rules::is_absolute(c.path), std::string(c.path).starts_with('/')) << c.path;
  }
}

// The suffix is any matching tail, not just an extension: taking port.html off report.html leaves
// "re". A suffix equal to the whole name is left on, so the result doesn't become empty.
TEST(PathRules, BasenameTakesOffAMatchingSuffixButNeverTheWholeName) {
  EXPECT_EQ(path_rules::basename("/a/report.html", ".html"), "report");
  EXPECT_EQ(path_rules::basename("/a/report.html", "port.html"), "re");
  EXPECT_EQ(path_rules::basename("/a/.html", ".html"), ".html");
  EXPECT_EQ(path_rules::basename("/a/report.html", ".txt"), "report.html");
}

TEST(PathRules, JoinAndResolve) {
  struct Case {
    std::vector<std::string> parts;
    const char* joined;
    const char* resolved;  // from /home/me
  };
  // join strings the parts together and normalizes, so a later "/b" is just another piece: a, /b,
  // c gives a/b/c. resolve starts over at each absolute part, which turns the same list into /b/c,
  // and uses /home/me only when no part is absolute. Empty parts are skipped by both. A trailing
  // slash survives join but not resolve: a, "", ../b/ gives b/ and /home/me/b.
  const Case cases[] = {
      {{}, ".", "/home/me"},
      {{"", ""}, ".", "/home/me"},
      {{"a", "", "../b/"}, "b/", "/home/me/b"},
      {{"a", "/b", "c"}, "a/b/c", "/b/c"},
      {{"/a", "..", "..", "b"}, "/b", "/b"},
      {{"..", "a"}, "../a", "/home/a"},
      {{"x", "/"}, "x/", "/"},
      {{"a/", "/", "./c//"}, "a/c/", "/c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path_rules::join(c.parts), c.joined) << testing::PrintToString(c.parts);
    EXPECT_EQ(path_rules::resolve(c.parts, "/home/me"), c.resolved) << testing::PrintToString(c.parts);
  }
  // With the root as base, no second slash may appear in front of the name.
  EXPECT_EQ(path_rules::resolve(std::vector<std::string>{"a"}, "/"), "/a");
}

// Going up is fine as long as it does not pass the starting folder: a/../b goes down one and back,
// whereas a/../../b ends up one level above. "..a" is an ordinary name, and the empty path means
// the folder itself.
TEST(PathRules, StaysInsideOnlyForRelativePathsThatDoNotClimbOut) {
  for (const char* inside : {"", ".", "a", "a/b/", "a/../b", "./a", "..a", "a/.."}) {
    EXPECT_TRUE(path_rules::stays_inside(inside)) << inside;
  }
  for (const char* outside : {"..", "../", "a/../..", "../a", "/etc/passwd", "/", "a/../../b"}) {
    EXPECT_FALSE(path_rules::stays_inside(outside)) << outside;
  }
}

TEST(PathDirectories, NamesMapToTheSystemFoldersAndTheApplicationsOwn) {
  platform::FakePlatform platform;
  // The config folder deliberately ends in a slash: "config" returns it untouched, while
  // "app_config" must not double it when the identifier is appended.
  platform.standard_directories = {{StandardDirectory::kHome, "/home/me"},
                                   {StandardDirectory::kConfig, "/home/me/.config/"},
                                   {StandardDirectory::kData, "/home/me/.local/share"},
                                   {StandardDirectory::kCache, "/home/me/.cache"},
                                   {StandardDirectory::kState, "/home/me/.local/state"},
                                   {StandardDirectory::kExecutable, "/usr/lib/larkmoor"}};
  // Some names share a system folder: app_data and app_local_data both lie under kData, as does
  // font, and app_log is a logs folder inside the application's part of kState.
  const std::pair<const char*, const char*> cases[] = {
      {"home", "/home/me"},
      {"config", "/home/me/.config/"},
      {"app_config", "/home/me/.config/com.example.App"},
      {"app_data", "/home/me/.local/share/com.example.App"},
      {"app_local_data", "/home/me/.local/share/com.example.App"},
      {"app_cache", "/home/me/.cache/com.example.App"},
      {"app_log", "/home/me/.local/state/com.example.App/logs"},
      {"font", "/home/me/.local/share/fonts"},
      {"resource", "/usr/lib/larkmoor"},
  };
  for (const auto& [name, folder] : cases) {
    const auto found = standard_directory_named(platform, name, "com.example.App");
    // The result has two layers: an error means the name is unknown, while an empty optional
    // inside a success means the system has no such folder.
    ASSERT_TRUE(found.has_value()) << name;
    EXPECT_EQ(found->value_or("(none)"), folder) << name;
  }
  // A folder the system does not name stays unnamed, the application's own ones under it too.
  EXPECT_EQ(standard_directory_named(platform, "download", "x").value(), std::nullopt);
  // Without its parent folder app_log has no value either; no other folder takes its place.
  platform.standard_directories.erase(StandardDirectory::kState);
  EXPECT_EQ(standard_directory_named(platform, "app_log", "x").value(), std::nullopt);
  // Names are case-sensitive, so this one is an error and not an unnamed folder.
  EXPECT_EQ(standard_directory_named(platform, "App_Config", "x").error(),
            "unknown directory \"App_Config\"");
  EXPECT_EQ(standard_directory_named(platform, "", "x").error(), "unknown directory \"\"");
}

}  // namespace
}  // namespace larkmoor
