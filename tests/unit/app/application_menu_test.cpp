/*
 * Checks the default application menu as plain data, and the two functions that turn
 * ampersand-marked labels into a toolkit's mnemonic syntax. The menu is built from package
 * information and a display name, then flattened by rows() into strings, so one list comparison
 * covers titles, order, labels and shortcuts at once. One test goes through run_shell() on the
 * fake platform and compares the menu that the fake engine received with one built directly. The
 * label tests need no platform: they are tables of marked text and expected result, with '_' as
 * the toolkit's mark.
 */
#include "app/application_menu.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/fake_platform.hpp"
#include "platform/menu_label.hpp"
#include "shell/run.hpp"

namespace larkmoor {
namespace {

using platform::MenuShortcut;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// One row per entry, in the words of a macOS menu: "Title | Label | Shortcut"; separators read "---".
std::string shortcut_text(const MenuShortcut& shortcut) {
  // Modifiers go out in one fixed order, whatever order a menu sets them in, so each combination
  // has a single spelling: control, command and KeyF give "Control+Command+KeyF".
  std::string text;
  if (shortcut.control) {
    text += "Control+";
  }
  if (shortcut.option) {
    text += "Option+";
  }
  if (shortcut.shift) {
    text += "Shift+";
  }
  if (shortcut.command) {
    text += "Command+";
  }
  // The key's name is appended as stored; a shortcut without modifiers would read as the bare key.
  return text + shortcut.key;
}

PackageInfo package(std::string name, std::uint64_t major, std::uint64_t minor, std::uint64_t patch) {
  PackageInfo info;
  info.name = std::move(name);
  info.version.major = major;
  info.version.minor = minor;
  info.version.patch = patch;
  return info;
}

// A submenu's title becomes a row before its items, so a submenu without items, such as Help,
// still shows up in the comparison.
std::vector<std::string> rows(const platform::ApplicationMenu& menu) {
  std::vector<std::string> out;
  for (const platform::Submenu& submenu : menu.submenus) {
    out.push_back(submenu.title);
    for (const platform::MenuItem& item : submenu.items) {
      // An item without an action counts as a separator, whatever its label holds. An entry
      // without a shortcut ends in a single "-", which keeps it distinct from the "---" row.
      out.push_back(
          !item.action ? "---" : item.label + " | " + (item.shortcut ? shortcut_text(*item.shortcut) : "-"));
    }
  }
  return out;
}

TEST(DefaultApplicationMenu, HoldsTheSixStandardMenusWithTheirEntriesAndShortcuts) {
  // Both names are equal here, so this test cannot tell which of them a label was made from; the
  // next one uses two different names for that.
  const auto menu = default_application_menu(package("Larkmoor", 0, 1, 0), "Larkmoor");
  EXPECT_THAT(rows(menu), ElementsAreArray({
                              "Larkmoor",
                              "About Larkmoor | -",
                              "---",
                              "Services | -",
                              "---",
                              "Hide Larkmoor | Command+KeyH",
                              "Hide Others | Option+Command+KeyH",
                              "---",
                              "Quit Larkmoor | Command+KeyQ",
                              "File",
                              "C&lose Window | Command+KeyW",
                              "Edit",
                              "Undo | Command+KeyZ",
                              "Redo | Shift+Command+KeyZ",
                              "---",
                              "Cu&t | Command+KeyX",
                              "&Copy | Command+KeyC",
                              "&Paste | Command+KeyV",
                              "Select &All | Command+KeyA",
                              "View",
                              "Toggle Full Screen | Control+Command+KeyF",
                              "Window",
                              "&Minimize | Command+KeyM",
                              "Zoom | -",
                              "---",
                              "C&lose Window | Command+KeyW",
                              "Help",
                          }));
  // The rows leave out the submenus' roles, so these are compared on their own: the fifth and
  // sixth submenus, Window and Help, carry one and the first four carry none.
  std::vector<platform::SubmenuRole> roles;
  for (const auto& submenu : menu.submenus) {
    roles.push_back(submenu.role);
  }
  using enum platform::SubmenuRole;
  EXPECT_THAT(roles, ElementsAre(kNone, kNone, kNone, kNone, kWindows, kHelp));
  EXPECT_EQ(menu.about_name, "Larkmoor");
  EXPECT_EQ(menu.about_version, "0.1.0");
}

TEST(DefaultApplicationMenu, NamesTheRunningApplicationInItsLabelsAndThePackageInTheTitle) {
  const auto menu = default_application_menu(package("pkg", 2, 3, 4), "Shown Name");
  // Separators take up positions too: About is item 0, Hide is item 4 and Quit item 7. at() throws
  // when an index is missing, which fails the test instead of reading past the end.
  EXPECT_EQ(menu.submenus.at(0).title, "pkg");
  EXPECT_EQ(menu.submenus.at(0).items.at(0).label, "About Shown Name");
  EXPECT_EQ(menu.submenus.at(0).items.at(4).label, "Hide Shown Name");
  EXPECT_EQ(menu.submenus.at(0).items.at(7).label, "Quit Shown Name");
  EXPECT_EQ(menu.about_name, "pkg");
  EXPECT_EQ(menu.about_version, "2.3.4");
}

TEST(DefaultApplicationMenu, NoEntryTakesTheCommandPaletteCombination) {
  const auto menu = default_application_menu(package("Larkmoor", 0, 1, 0), "Larkmoor");
  for (const auto& submenu : menu.submenus) {
    for (const auto& item : submenu.items) {
      // The shortcut is optional, and an empty optional never equals a value, so separators and
      // entries without a shortcut pass with no test of their own.
      EXPECT_NE(item.shortcut, (MenuShortcut{.command = true, .key = "KeyK"})) << item.label;
    }
  }
}

TEST(DefaultApplicationMenu, TheShellsEngineGetsItFromItsOwnPackageInformation) {
  platform::FakePlatform fake;
  run_shell(fake);
  // Must stop the test here when the engine got no menu, since the next line dereferences the
  // optional.
  ASSERT_TRUE(fake.engine.application_menu.has_value());
  EXPECT_EQ(*fake.engine.application_menu,
            default_application_menu(package("Larkmoor", 0, 1, 0), "Larkmoor"));
}

TEST(MnemonicLabel, RewritesAmpersandMarksInTheToolkitsSyntax) {
  struct Case {
    const char* marked;
    const char* gtk;
  };
  // A doubled ampersand is a literal one and a single one marks the next letter: in "&&&Both" the
  // first two give "&" and the third marks the B, hence "&_Both". An underscore in the text is
  // doubled, or the toolkit would take it for a mark. A mark with no letter after it is dropped.
  for (const Case& c : {
           Case{"Cu&t", "Cu_t"},
           Case{"C&lose Window", "C_lose Window"},
           Case{"Plain", "Plain"},
           Case{"Salt && Pepper", "Salt & Pepper"},
           Case{"&&&Both", "&_Both"},
           Case{"snake_case", "snake__case"},
           Case{"Trailing&", "Trailing"},
           Case{"", ""},
       }) {
    EXPECT_EQ(platform::mnemonic_label(c.marked, '_'), c.gtk) << c.marked;
  }
}

TEST(MnemonicTitles, EachTitleGetsALetterNoTitleBeforeItTookAndShowsTheSameText) {
  struct Case {
    const char* name;
    std::vector<std::string_view> titles;
    std::vector<std::string> gtk;
  };
  // A title takes its first letter or digit that is still free, compared without case: after File
  // took F, "find" moves on to i, and "Fit" finds both gone and gets t. Marks already in the
  // titles are reserved beforehand, so Help yields its H to the later "&Hidden". A title whose
  // letters are all gone stays unmarked.
  const Case cases[] = {
      {"the menu bar's own titles",
       {"Larkmoor", "File", "Edit", "View", "Window", "Help"},
       {"_Larkmoor", "_File", "_Edit", "_View", "_Window", "_Help"}},
      {"a taken letter moves on, whatever its case", {"File", "find", "Fit"}, {"_File", "f_ind", "Fi_t"}},
      {"a title's own mark is kept and taken first", {"Help", "&Hidden"}, {"H_elp", "_Hidden"}},
      {"digits count, signs do not", {"-1 Item", "_x"}, {"-_1 Item", "___x"}},
      {"literal ampersands stay", {"Salt && Pepper", "S&&P"}, {"_Salt & Pepper", "S&_P"}},
      {"nothing left to take", {"ab", "ba", "ab"}, {"_ab", "_ba", "ab"}},
      {"an empty title", {""}, {""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::mnemonic_titles(c.titles, '_'), c.gtk) << c.name;
  }
}

}  // namespace
}  // namespace larkmoor
