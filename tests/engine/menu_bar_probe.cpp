/*
 * Reads the GTK application's menu bar into JSON and activates an entry by its position in that
 * JSON. Reading and choosing both go through the same recursive flattening of the menu model, so
 * an index taken from the output, separators counted, names the same entry when chosen, provided
 * the menu has not changed in between. Nothing is cached: each call walks the live model again.
 */
#include "menu_bar_probe.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <optional>

namespace larkmoor::engine_test {
namespace {

// One row of a flattened menu. A separator has neither group nor submenu, so it can be neither
// activated nor descended into.
struct Entry {
  nlohmann::json described;
  std::string action;  // without its "app." or "win." prefix
  // Borrowed, not referenced; null without an action, or for a "win." action while no window is
  // active.
  GActionGroup* group = nullptr;
  std::shared_ptr<GMenuModel> submenu;
};

GActionGroup* group_of(GtkApplication* app, const std::string& detailed) {
  if (detailed.starts_with("win.")) {
    return G_ACTION_GROUP(gtk_application_get_active_window(app));
  }
  return G_ACTION_GROUP(app);
}

std::optional<std::string> string_attribute(GMenuModel* model, int index, const char* name) {
  gchar* value = nullptr;
  // The "s" format hands back a newly allocated copy, freed below; a missing or non-string
  // attribute gives nullopt.
  if (!g_menu_model_get_item_attribute(model, index, name, "s", &value)) {
    return std::nullopt;
  }
  std::string text(value);
  g_free(value);
  return text;
}

// The entries of `model` with sections flattened, a separator between sections.
std::vector<Entry> entries_of(GtkApplication* app, GMenuModel* model) {
  std::vector<Entry> entries;
  const int count = g_menu_model_get_n_items(model);
  for (int i = 0; i < count; ++i) {
    if (GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
      // Sections [A, B] and [C] become A, B, ---, C, which puts C at index 3.
      if (!entries.empty()) {
        entries.push_back({{{"label", "---"}}, {}, nullptr, nullptr});
      }
      for (Entry& entry : entries_of(app, section)) {
        entries.push_back(std::move(entry));
      }
      g_object_unref(section);
      continue;
    }
    Entry entry;
    entry.described["label"] = string_attribute(model, i, G_MENU_ATTRIBUTE_LABEL).value_or("");
    if (GMenuModel* submenu = g_menu_model_get_item_link(model, i, G_MENU_LINK_SUBMENU)) {
      nlohmann::json items = nlohmann::json::array();
      for (const Entry& item : entries_of(app, submenu)) {
        items.push_back(item.described);
      }
      entry.described["items"] = std::move(items);
      // The link came with a reference of its own, which the shared pointer now releases.
      entry.submenu.reset(submenu, g_object_unref);
    }
    if (const auto action = string_attribute(model, i, G_MENU_ATTRIBUTE_ACTION)) {
      entry.described["action"] = *action;
      entry.group = group_of(app, *action);
      // Both prefixes are four characters long: "app.quit" becomes "quit".
      entry.action = action->substr(4);
      if (entry.group != nullptr) {
        entry.described["enabled"] =
            g_action_group_get_action_enabled(entry.group, entry.action.c_str()) != FALSE;
        // Only a stateful action returns a state, and it is read as a boolean.
        if (GVariant* state = g_action_group_get_action_state(entry.group, entry.action.c_str())) {
          entry.described["checked"] = g_variant_get_boolean(state) != FALSE;
          g_variant_unref(state);
        }
      }
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

GtkApplication* application() {
  return GTK_APPLICATION(g_application_get_default());
}

}  // namespace

nlohmann::json read_menu_bar() {
  GMenuModel* bar = gtk_application_get_menubar(application());
  nlohmann::json menus = nlohmann::json::array();
  if (bar != nullptr) {
    for (const Entry& entry : entries_of(application(), bar)) {
      menus.push_back(entry.described);
    }
  }
  return menus;
}

bool choose_menu_bar_entry(const std::vector<std::size_t>& path) {
  GMenuModel* model = gtk_application_get_menubar(application());
  if (model == nullptr || path.empty()) {
    return false;
  }
  std::vector<Entry> level = entries_of(application(), model);
  // Every index but the last must lead to a submenu: {1, 3} opens entry 1 of the bar and activates
  // entry 3 inside it.
  for (std::size_t depth = 0; depth + 1 < path.size(); ++depth) {
    if (path[depth] >= level.size() || level[path[depth]].submenu == nullptr) {
      return false;
    }
    const std::shared_ptr<GMenuModel> submenu = level[path[depth]].submenu;
    level = entries_of(application(), submenu.get());
  }
  const std::size_t last = path.back();
  // The range test must come first, and the null test before GTK is asked about the action.
  if (last >= level.size() || level[last].group == nullptr ||
      !g_action_group_get_action_enabled(level[last].group, level[last].action.c_str())) {
    return false;
  }
  g_action_group_activate_action(level[last].group, level[last].action.c_str(), nullptr);
  return true;
}

}  // namespace larkmoor::engine_test
