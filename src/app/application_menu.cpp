#include "app/application_menu.hpp"

#include <string>
#include <utility>

namespace larkmoor {
namespace {

using platform::MenuAction;
using platform::MenuItem;
using platform::MenuShortcut;
using platform::Submenu;
using platform::SubmenuRole;

MenuShortcut command(std::string key) {
  return MenuShortcut{.command = true, .key = std::move(key)};
}

MenuItem entry(MenuAction action, std::string label, std::optional<MenuShortcut> shortcut = std::nullopt) {
  return MenuItem{action, std::move(label), std::move(shortcut)};
}

MenuItem separator() {
  return MenuItem{};
}

MenuItem close_window() {
  return entry(MenuAction::kCloseWindow, "C&lose Window", command("KeyW"));
}

}  // namespace

platform::ApplicationMenu default_application_menu(const PackageInfo& package, std::string_view app_name) {
  const std::string name(app_name);
  Submenu application{package.name,
                      SubmenuRole::kNone,
                      {
                          entry(MenuAction::kAbout, "About " + name),
                          separator(),
                          entry(MenuAction::kServices, "Services"),
                          separator(),
                          entry(MenuAction::kHide, "Hide " + name, command("KeyH")),
                          entry(MenuAction::kHideOthers, "Hide Others",
                                MenuShortcut{.command = true, .option = true, .key = "KeyH"}),
                          separator(),
                          entry(MenuAction::kQuit, "Quit " + name, command("KeyQ")),
                      }};
  Submenu file{"File", SubmenuRole::kNone, {close_window()}};
  Submenu edit{
      "Edit",
      SubmenuRole::kNone,
      {
          entry(MenuAction::kUndo, "Undo", command("KeyZ")),
          entry(MenuAction::kRedo, "Redo", MenuShortcut{.command = true, .shift = true, .key = "KeyZ"}),
          separator(),
          entry(MenuAction::kCut, "Cu&t", command("KeyX")),
          entry(MenuAction::kCopy, "&Copy", command("KeyC")),
          entry(MenuAction::kPaste, "&Paste", command("KeyV")),
          entry(MenuAction::kSelectAll, "Select &All", command("KeyA")),
      }};
  Submenu view{"View",
               SubmenuRole::kNone,
               {entry(MenuAction::kToggleFullScreen, "Toggle Full Screen",
                      MenuShortcut{.command = true, .control = true, .key = "KeyF"})}};
  Submenu window{"Window",
                 SubmenuRole::kWindows,
                 {
                     entry(MenuAction::kMinimize, "&Minimize", command("KeyM")),
                     entry(MenuAction::kZoom, "Zoom"),
                     separator(),
                     close_window(),
                 }};
  Submenu help{"Help", SubmenuRole::kHelp, {}};
  return platform::ApplicationMenu{
      {std::move(application), std::move(file), std::move(edit), std::move(view), std::move(window),
       std::move(help)},
      package.name,
      package.version.to_string(),
  };
}

}  // namespace larkmoor
