/*
 * Turns a menu description into GTK menus, accelerators and actions. The MenuBar constructor
 * registers the application's actions and then builds each submenu, where action_name gives an
 * entry its action and accelerator_text its key. Entries and handlers meet only through these
 * names, so a name must match in both places. Window actions find their page and window through
 * the web view passed as user data. The list of open windows is one GMenu linked into the bar,
 * which list_windows rewrites in place.
 */
#include "platform/gtk/application_menu.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/translation.hpp"
#include "platform/menu_label.hpp"

namespace larkmoor::platform::gtk {
namespace {

// GDK key names of the keys whose W3C code name is not the key name itself.
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kKeyNames{{
    {"Enter", "Return"},
    {"Space", "space"},
    {"Backspace", "BackSpace"},
    {"ArrowUp", "Up"},
    {"ArrowDown", "Down"},
    {"ArrowLeft", "Left"},
    {"ArrowRight", "Right"},
    {"PageUp", "Page_Up"},
    {"PageDown", "Page_Down"},
    {"Comma", "comma"},
    {"Period", "period"},
    {"Minus", "minus"},
    {"Equal", "equal"},
    {"Slash", "slash"},
    {"Semicolon", "semicolon"},
    {"BracketLeft", "bracketleft"},
    {"BracketRight", "bracketright"},
}};

}  // namespace

// The prefix decides where GTK looks for the action: "app." names are registered in the MenuBar
// constructor, "win." names in kWindowActions, both without the prefix. Renaming one side alone
// leaves an entry that GTK shows disabled. An action without a name is left out of the menu by
// build_submenu.
std::optional<std::string_view> action_name(MenuAction action) {
  switch (action) {
    case MenuAction::kAbout:
      return "app.about";
    case MenuAction::kHide:
      return "app.hide";
    case MenuAction::kQuit:
      return "app.quit";
    case MenuAction::kCloseWindow:
      return "win.close";
    case MenuAction::kUndo:
      return "win.undo";
    case MenuAction::kRedo:
      return "win.redo";
    case MenuAction::kCut:
      return "win.cut";
    case MenuAction::kCopy:
      return "win.copy";
    case MenuAction::kPaste:
      return "win.paste";
    case MenuAction::kSelectAll:
      return "win.select-all";
    case MenuAction::kToggleFullScreen:
      return "win.toggle-full-screen";
    case MenuAction::kMinimize:
      return "win.minimize";
    case MenuAction::kZoom:
      return "win.zoom";
    case MenuAction::kServices:
    case MenuAction::kHideOthers:
      return std::nullopt;
  }
  return std::nullopt;
}

// Modifiers come first, then the key, as GTK's parser expects. Command and option with "Digit5"
// give "<Primary><Alt>5": two prefixes, then the sixth character of the key.
std::string accelerator_text(const MenuShortcut& shortcut) {
  std::string text;
  if (shortcut.command) {
    text += "<Primary>";
  }
  if (shortcut.control) {
    text += "<Control>";
  }
  if (shortcut.option) {
    text += "<Alt>";
  }
  if (shortcut.shift) {
    text += "<Shift>";
  }
  if (shortcut.super) {
    text += "<Super>";
  }
  const std::string_view key = shortcut.key;
  const auto named = std::ranges::find(kKeyNames, key, &std::pair<std::string_view, std::string_view>::first);
  // The length is tested first, so key[3] exists. "KeyQ" gives 'Q' - 'A' + 'a', which is 'q'; the
  // letter stays lower-case even with shift, which has its own "<Shift>" mark.
  if (key.size() == 4 && key.starts_with("Key")) {
    text += static_cast<char>(key[3] - 'A' + 'a');
  } else if (key.size() == 6 && key.starts_with("Digit")) {
    text += key[5];
  } else if (named != kKeyNames.end()) {
    text += named->second;
  } else {
    text += key;  // F1 to F24, Tab, Delete, Insert, Escape, Home, End: the same names
  }
  return text;
}

namespace {

// Full screen keeps the key every GTK desktop uses for it, F11.
std::string accelerator(MenuAction action, const MenuShortcut& shortcut) {
  // The entry's own shortcut is ignored for full screen. build_submenu calls this only for entries
  // that have a shortcut, so a full-screen entry without one gets no F11 either.
  return action == MenuAction::kToggleFullScreen ? std::string("F11") : accelerator_text(shortcut);
}

// The action of the entry that stands in an otherwise empty menu: never enabled.
constexpr const char* kNothingAction = "app.nothing";

// Separators become section boundaries, which GTK draws as separator lines; empty sections draw nothing. A
// menu with no entries at all (but the open windows', which come later) gets one that cannot be chosen, as
// GTK applications show an empty menu: an empty pop-up holds the keyboard with nothing to move to.
GObjectPtr<GMenu> build_submenu(GtkApplication* app, const Submenu& submenu) {
  GObjectPtr<GMenu> menu(g_menu_new());
  GObjectPtr<GMenu> section(g_menu_new());
  // Moves the finished section into the menu and starts a new one. An empty section is kept and
  // reused, so leading or repeated separators add nothing: Undo, Redo, separator, separator, Cut
  // gives one section of two entries and one of a single entry.
  const auto close_section = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0) {
      g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(section.get()));
      section.reset(g_menu_new());
    }
  };
  for (const MenuItem& item : submenu.items) {
    if (!item.action) {
      close_section();
      continue;
    }
    const auto name = action_name(*item.action);
    // The entry is dropped without ending the section, so its neighbours stay together. A menu
    // whose entries are all dropped counts as empty below.
    if (!name) {
      continue;
    }
    // The GTK calls need a null-terminated string, which a string_view does not promise.
    const std::string detailed(*name);
    g_menu_append(section.get(), mnemonic_label(item.label, '_').c_str(), detailed.c_str());
    if (item.shortcut) {
      const std::string accel = accelerator(*item.action, *item.shortcut);
      // The call replaces whatever accelerators the action had, so when two entries share an
      // action, the shortcut of the later one holds.
      const char* accels[] = {accel.c_str(), nullptr};
      gtk_application_set_accels_for_action(app, detailed.c_str(), accels);
    }
  }
  // The last group has no separator after it; without this call its entries would be lost.
  close_section();
  // The windows menu is exempt because the constructor appends window_list_ to it after this
  // returns.
  if (g_menu_model_get_n_items(G_MENU_MODEL(menu.get())) == 0 && submenu.role != SubmenuRole::kWindows) {
    g_menu_append(menu.get(), tr("(Empty)"), kNothingAction);
  }
  return menu;
}

// A window title shown as it is: GTK menu labels read '_' as a mnemonic mark.
std::string literal_label(std::string_view title) {
  std::string out;
  // A doubled mark is drawn as one underscore: "my_file" becomes "my__file". Going byte by byte is
  // fine for UTF-8, where '_' never occurs inside a longer character.
  for (const char c : title) {
    out += c;
    if (c == '_') {
      out += '_';
    }
  }
  return out;
}

WebKitWebView* view_of(gpointer data) {
  return WEBKIT_WEB_VIEW(data);
}

// Looks the window up at each activation, so the view may sit inside other widgets. It has to be
// in a window by then: for a widget outside one, GTK returns the topmost ancestor, which is not a
// GtkWindow.
GtkWindow* window_of(gpointer data) {
  return GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(data)));
}

// A window has no GdkWindow until it is realized; until then every state counts as unset.
bool window_has_state(GtkWindow* window, GdkWindowState flag) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk_window != nullptr && (gdk_window_get_state(gdk_window) & flag) != 0;
}

// The command is a template argument because the user data slot is already taken by the view; each
// instance is a plain function that fits a GActionEntry.
template <const char* Command>
void run_editing_command(GSimpleAction*, GVariant*, gpointer view) {
  webkit_web_view_execute_editing_command(view_of(view), Command);
}

// Named arrays with static storage, since a string literal cannot itself be a template argument.
constexpr char kUndo[] = WEBKIT_EDITING_COMMAND_UNDO;
constexpr char kRedo[] = WEBKIT_EDITING_COMMAND_REDO;
constexpr char kCut[] = WEBKIT_EDITING_COMMAND_CUT;
constexpr char kCopy[] = WEBKIT_EDITING_COMMAND_COPY;
constexpr char kPaste[] = WEBKIT_EDITING_COMMAND_PASTE;
constexpr char kSelectAll[] = WEBKIT_EDITING_COMMAND_SELECT_ALL;

// The user data of every window action is the window's web view; the window is its toplevel.
constexpr GActionEntry kWindowActions[] = {
    {"close",
     +[](GSimpleAction*, GVariant*, gpointer view) { gtk_window_close(window_of(view)); },
     nullptr,
     nullptr,
     nullptr,
     {}},
    {"undo", run_editing_command<kUndo>, nullptr, nullptr, nullptr, {}},
    {"redo", run_editing_command<kRedo>, nullptr, nullptr, nullptr, {}},
    {"cut", run_editing_command<kCut>, nullptr, nullptr, nullptr, {}},
    {"copy", run_editing_command<kCopy>, nullptr, nullptr, nullptr, {}},
    {"paste", run_editing_command<kPaste>, nullptr, nullptr, nullptr, {}},
    {"select-all", run_editing_command<kSelectAll>, nullptr, nullptr, nullptr, {}},
    {"toggle-full-screen",
     +[](GSimpleAction*, GVariant*, gpointer view) {
       // The state is read from the window at each use and not remembered here, so the toggle is
       // also right after the window manager has changed it.
       GtkWindow* window = window_of(view);
       if (window_has_state(window, GDK_WINDOW_STATE_FULLSCREEN)) {
         gtk_window_unfullscreen(window);
       } else {
         gtk_window_fullscreen(window);
       }
     },
     nullptr,
     nullptr,
     nullptr,
     {}},
    {"minimize",
     +[](GSimpleAction*, GVariant*, gpointer view) { gtk_window_iconify(window_of(view)); },
     nullptr,
     nullptr,
     nullptr,
     {}},
    {"zoom",
     +[](GSimpleAction*, GVariant*, gpointer view) {
       GtkWindow* window = window_of(view);
       if (gtk_window_is_maximized(window)) {
         gtk_window_unmaximize(window);
       } else {
         gtk_window_maximize(window);
       }
     },
     nullptr,
     nullptr,
     nullptr,
     {}},
};

}  // namespace

// The application's actions keep a plain pointer to this object as their user data, so it must
// stay at its address for as long as one of them can be activated.
MenuBar::MenuBar(GtkApplication* app, const ApplicationMenu& menu, Hooks hooks)
    : app_(app),
      about_name_(menu.about_name),
      about_version_(menu.about_version),
      hooks_(std::move(hooks)),
      window_list_(g_menu_new()) {
  static constexpr GActionEntry kApplicationActions[] = {
      {"about",
       +[](GSimpleAction*, GVariant*, gpointer self) {
         const auto* bar = static_cast<MenuBar*>(self);
         // The dialog's logo is the default window icon.
         gtk_show_about_dialog(gtk_application_get_active_window(bar->app_), "program-name",
                               bar->about_name_.c_str(), "version", bar->about_version_.c_str(), nullptr);
       },
       nullptr,
       nullptr,
       nullptr,
       {}},
      {"hide",
       +[](GSimpleAction*, GVariant*, gpointer self) {
         // The list belongs to GTK and is not freed here.
         for (GList* it = gtk_application_get_windows(static_cast<MenuBar*>(self)->app_); it != nullptr;
              it = it->next) {
           gtk_window_iconify(GTK_WINDOW(it->data));
         }
       },
       nullptr,
       nullptr,
       nullptr,
       {}},
      {"quit",
       +[](GSimpleAction*, GVariant*, gpointer self) { static_cast<MenuBar*>(self)->hooks_.quit(); },
       nullptr,
       nullptr,
       nullptr,
       {}},
      {"present-window",
       +[](GSimpleAction*, GVariant* label, gpointer self) {
         // The parameter is the target that list_windows put on the chosen item. The "s" below
         // declares its type, so GIO turns away an activation with another one.
         static_cast<MenuBar*>(self)->hooks_.present_window(g_variant_get_string(label, nullptr));
       },
       "s",
       nullptr,
       nullptr,
       {}},
  };
  g_action_map_add_action_entries(G_ACTION_MAP(app), kApplicationActions,
                                  static_cast<gint>(std::size(kApplicationActions)), this);
  // Action maps hold names without their prefix: skipping the four characters of "app." in
  // "app.nothing" leaves "nothing".
  GObjectPtr<GSimpleAction> nothing(
      g_simple_action_new(kNothingAction + std::string_view("app.").size(), nullptr));
  g_simple_action_set_enabled(nothing.get(), FALSE);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(nothing.get()));

  // Alt and a title's letter opens its menu, as in every GTK application.
  std::vector<std::string_view> titles;
  // The titles are views into menu.submenus and are handed over together. labels[i] is used for
  // submenu i below, so the two lists must keep the same order and length.
  for (const Submenu& submenu : menu.submenus) {
    titles.emplace_back(submenu.title);
  }
  const std::vector<std::string> labels = mnemonic_titles(titles, '_');
  GObjectPtr<GMenu> bar(g_menu_new());
  for (std::size_t i = 0; i < menu.submenus.size(); ++i) {
    const Submenu& submenu = menu.submenus[i];
    GObjectPtr<GMenu> built = build_submenu(app, submenu);
    if (submenu.role == SubmenuRole::kWindows) {
      // Links the list itself, not a copy of its entries, so later changes by list_windows show up
      // in the menu bar without rebuilding it.
      g_menu_append_section(built.get(), nullptr, G_MENU_MODEL(window_list_.get()));
    }
    g_menu_append_submenu(bar.get(), labels[i].c_str(), G_MENU_MODEL(built.get()));
  }
  // GTK accepts a menu bar only on an application that is registered and is the primary instance,
  // so this object cannot be made before start-up. The application takes its own reference, and
  // the local one can go.
  gtk_application_set_menubar(app, G_MENU_MODEL(bar.get()));
}

void MenuBar::add_window_actions(GtkApplicationWindow* window, WebKitWebView* view) {
  // The actions live on the window, so the same "win.copy" entry acts on whichever window's menu
  // is used. Their user data is the bare view pointer, with no reference taken.
  g_action_map_add_action_entries(G_ACTION_MAP(window), kWindowActions,
                                  static_cast<gint>(std::size(kWindowActions)), view);
}

void MenuBar::list_windows(const std::vector<std::pair<std::string, std::string>>& windows) {
  // Emptied and filled again in place: replacing the GMenu would cut the link the constructor made
  // to the menu bar.
  g_menu_remove_all(window_list_.get());
  for (const auto& [label, title] : windows) {
    GObjectPtr<GMenuItem> item(g_menu_item_new(literal_label(title).c_str(), nullptr));
    // The target carries the label, not the title, so two windows with the same title still lead
    // to different windows. The item takes over the floating reference of the new variant.
    g_menu_item_set_action_and_target_value(item.get(), "app.present-window",
                                            g_variant_new_string(label.c_str()));
    g_menu_append_item(window_list_.get(), item.get());
  }
}

}  // namespace larkmoor::platform::gtk
