/*
 * Turns lists of page menu entries into GTK menus in two ways. The widget path builds GtkMenu
 * items recursively, and each page item carries its own copy of the handler with its key;
 * popup_page_menu opens such a menu at the pointer and destroys it afterwards. The menu bar path
 * fills a GMenu model and adds one application action for each page item, remembering the action
 * names so that the next show can remove them. Standard entries bypass the page handler on both
 * paths and activate named actions of the application or a window.
 */
#include "platform/gtk/page_menus.hpp"

#include <memory>
#include <string_view>

#include "platform/gtk/application_menu.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/menu_label.hpp"

namespace larkmoor::platform::gtk {
namespace {

using Kind = PageMenuEntry::Kind;

// What one page entry's "activate" handler needs; freed with the handler.
struct Activation {
  std::uint64_t key;
  PageMenuHandler handler;
};

// Runs when GLib drops the signal closure, on disconnection or when the item or action is
// destroyed; the temporary unique_ptr deletes the activation at the end of the statement.
void release_activation(gpointer data, GClosure*) {
  std::unique_ptr<Activation>(static_cast<Activation*>(data));
}

// The handler is copied into the activation, so the caller's reference need not outlive the call.
// Ownership of the activation passes to the closure through release().
void connect_item_activation(GtkWidget* item, std::uint64_t key, const PageMenuHandler& handler) {
  g_signal_connect_data(item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                          const auto* activation = static_cast<Activation*>(data);
                          activation->handler(activation->key);
                        }),
                        std::make_unique<Activation>(Activation{key, handler}).release(), release_activation,
                        G_CONNECT_DEFAULT);
}

// Separate from the item version because an action's "activate" signal also passes a parameter,
// and the callback must match the signal's argument list.
void connect_action_activation(GSimpleAction* action, std::uint64_t key, const PageMenuHandler& handler) {
  g_signal_connect_data(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                          const auto* activation = static_cast<Activation*>(data);
                          activation->handler(activation->key);
                        }),
                        std::make_unique<Activation>(Activation{key, handler}).release(), release_activation,
                        G_CONNECT_DEFAULT);
}

// A standard entry done the way the menu bar does it: on the application, or on its active window.
void activate_standard(GtkApplication* app, std::string_view detailed) {
  const bool on_window = detailed.starts_with("win.");
  GActionGroup* group =
      on_window ? G_ACTION_GROUP(gtk_application_get_active_window(app)) : G_ACTION_GROUP(app);
  if (group != nullptr) {
    // Both prefixes, "app." and "win.", are four characters long and the group knows its actions
    // without them: "win.close" activates "close" on the window. The name must have at least four
    // characters, or substr throws.
    g_action_group_activate_action(group, std::string(detailed.substr(4)).c_str(), nullptr);
  }
}

GtkWidget* standard_item(GtkApplication* app, const PageMenuEntry& entry) {
  const auto name = entry.action ? action_name(*entry.action) : std::nullopt;
  // An entry without an action, or whose action has no name here, is drawn as a separator.
  if (!name) {
    return gtk_separator_menu_item_new();
  }
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(mnemonic_label(entry.text, '_').c_str());
  struct Standard {
    GtkApplication* app;
    std::string_view detailed;
  };
  g_signal_connect_data(
      item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
        const auto* standard = static_cast<Standard*>(data);
        activate_standard(standard->app, standard->detailed);
      }),
      std::make_unique<Standard>(Standard{app, *name}).release(),
      +[](gpointer data, GClosure*) { std::unique_ptr<Standard>(static_cast<Standard*>(data)); },
      G_CONNECT_DEFAULT);
  return item;
}

// Plain items leave the switch and are built at the end. A submenu calls back into
// build_page_menu, so nesting follows the entries and every level gets the same handler.
GtkWidget* page_item(GtkApplication* app, const PageMenuEntry& entry, const PageMenuHandler& handler) {
  const std::string label = mnemonic_label(entry.text, '_');
  switch (entry.kind) {
    case Kind::kPredefined:
      return standard_item(app, entry);
    case Kind::kSubmenu: {
      GtkWidget* item = gtk_menu_item_new_with_mnemonic(label.c_str());
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), build_page_menu(app, entry.items, handler));
      return item;
    }
    case Kind::kCheck: {
      GtkWidget* item = gtk_check_menu_item_new_with_mnemonic(label.c_str());
      // Set before the handler is connected: the mark shown is the page's, not a click.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked ? TRUE : FALSE);
      connect_item_activation(item, entry.key, handler);
      return item;
    }
    case Kind::kItem:
      break;
  }
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(label.c_str());
  connect_item_activation(item, entry.key, handler);
  return item;
}

// Key 7 gives "page-item-7", which menus refer to as "app.page-item-7". Keys should be distinct
// within one bar, as adding an action under a name already in use replaces the earlier one.
std::string page_action(std::uint64_t key) {
  return "page-item-" + std::to_string(key);
}

}  // namespace

GtkWidget* build_page_menu(GtkApplication* app, const std::vector<PageMenuEntry>& entries,
                           const PageMenuHandler& handler) {
  GtkWidget* menu = gtk_menu_new();
  for (const PageMenuEntry& entry : entries) {
    GtkWidget* item = page_item(app, entry, handler);
    gtk_widget_set_sensitive(item, entry.enabled ? TRUE : FALSE);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  // Widgets start out hidden in GTK 3. Submenus have already been shown by their own
  // build_page_menu call.
  gtk_widget_show_all(menu);
  return menu;
}

Result<> popup_page_menu(GtkApplication* app, WebKitWebView* view, const std::vector<PageMenuEntry>& entries,
                         const PageMenuHandler& handler) {
  GtkWidget* widget = GTK_WIDGET(view);
  GdkWindow* window = gtk_widget_get_window(widget);
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkDevice* pointer =
      display != nullptr ? gdk_seat_get_pointer(gdk_display_get_default_seat(display)) : nullptr;
  // A view that is not yet realized has no GdkWindow. Checking before the menu is built means a
  // failure leaves nothing to destroy.
  if (window == nullptr || pointer == nullptr) {
    return fail(ErrorCode::kUnavailable, "the window is not on screen with a pointer");
  }
  // A one-pixel rectangle in the window's coordinates, moved to the pointer by the next call; the
  // menu's top left corner is placed on its top left corner.
  GdkRectangle at{0, 0, 1, 1};
  gdk_window_get_device_position(window, pointer, &at.x, &at.y, nullptr);
  GtkWidget* menu = build_page_menu(app, entries, handler);
  gtk_menu_attach_to_widget(GTK_MENU(menu), widget, nullptr);
  // Items are activated after the menu has closed, so it goes once the loop is idle again.
  g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer) {
                     g_idle_add_full(
                         G_PRIORITY_LOW,
                         +[](gpointer data) {
                           gtk_widget_destroy(GTK_WIDGET(data));
                           return G_SOURCE_REMOVE;
                         },
                         shell, nullptr);
                   }),
                   nullptr);
  // The menu grabs the pointer and keyboard as for a click at the pointer, so that it takes keys and closes
  // on a click elsewhere.
  GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
  // gdk_event_free drops the event's reference on the window, so the event needs one of its own.
  trigger->button.window = GDK_WINDOW(g_object_ref(window));
  trigger->button.time = GDK_CURRENT_TIME;
  trigger->button.button = GDK_BUTTON_SECONDARY;
  trigger->button.x = at.x;
  trigger->button.y = at.y;
  gdk_event_set_device(trigger, pointer);
  gtk_menu_popup_at_rect(GTK_MENU(menu), window, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                         trigger);
  gdk_event_free(trigger);
  // Success means the menu was asked to open; a choice arrives later through the handler.
  return {};
}

void PageMenuBar::show(const std::vector<PageMenuEntry>& entries, PageMenuHandler handler) {
  // The old actions go before new ones are added, because a new entry may reuse a key and would
  // otherwise lose its action to this loop. An empty accelerator list frees the old shortcuts.
  for (const std::string& name : actions_) {
    const std::string detailed = "app." + name;
    const char* none[] = {nullptr};
    gtk_application_set_accels_for_action(app_, detailed.c_str(), none);
    g_action_map_remove_action(G_ACTION_MAP(app_), name.c_str());
  }
  actions_.clear();
  // Must be set before add_entries, which copies it into each new action.
  handler_ = std::move(handler);
  // Windows keep the model they were given and follow changes to it, but not a new model set on the
  // application: the bar the application has is emptied and filled again.
  GMenuModel* current = gtk_application_get_menubar(app_);
  if (current != nullptr && G_IS_MENU(current)) {
    g_menu_remove_all(G_MENU(current));
    add_entries(G_MENU(current), entries);
    return;
  }
  // First bar, or one whose model is not an editable GMenu. The application takes its own
  // reference, so the local one may go.
  GObjectPtr<GMenu> bar(g_menu_new());
  add_entries(bar.get(), entries);
  gtk_application_set_menubar(app_, G_MENU_MODEL(bar.get()));
}

// Separators become section boundaries, which GTK draws as separator lines.
void PageMenuBar::add_entries(GMenu* menu, const std::vector<PageMenuEntry>& entries) {
  GObjectPtr<GMenu> section(g_menu_new());
  // Moves the gathered items into `menu` and starts a fresh section. Empty sections are dropped,
  // so A, separator, separator, B gives two sections and a single line between them.
  const auto close_section = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0) {
      g_menu_append_section(menu, nullptr, G_MENU_MODEL(section.get()));
      section.reset(g_menu_new());
    }
  };
  for (const PageMenuEntry& entry : entries) {
    const std::string label = mnemonic_label(entry.text, '_');
    std::string detailed;
    if (entry.kind == Kind::kSubmenu) {
      GObjectPtr<GMenu> submenu(g_menu_new());
      // The nested call shares handler_ and actions_, so page items at any depth are removed by
      // the next show.
      add_entries(submenu.get(), entry.items);
      g_menu_append_submenu(section.get(), label.c_str(), G_MENU_MODEL(submenu.get()));
      continue;
    }
    if (entry.kind == Kind::kPredefined) {
      const auto name = entry.action ? action_name(*entry.action) : std::nullopt;
      if (!entry.action) {
        close_section();
        continue;
      }
      // Unlike a missing action, an action without a name adds nothing and leaves the current
      // section open.
      if (!name) {
        continue;
      }
      detailed = *name;
    } else {
      const std::string name = page_action(entry.key);
      // With a handler on "activate", GSimpleAction does not toggle a boolean state by itself, so
      // the check mark stays as the page gave it until the next show.
      GObjectPtr<GSimpleAction> action(
          entry.kind == Kind::kCheck
              ? g_simple_action_new_stateful(name.c_str(), nullptr,
                                             g_variant_new_boolean(entry.checked ? TRUE : FALSE))
              : g_simple_action_new(name.c_str(), nullptr));
      g_simple_action_set_enabled(action.get(), entry.enabled ? TRUE : FALSE);
      connect_action_activation(action.get(), entry.key, handler_);
      g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(action.get()));
      actions_.push_back(name);
      detailed = "app." + name;
    }
    g_menu_append(section.get(), label.c_str(), detailed.c_str());
    if (entry.accelerator) {
      const std::string accel = accelerator_text(*entry.accelerator);
      const char* accels[] = {accel.c_str(), nullptr};
      gtk_application_set_accels_for_action(app_, detailed.c_str(), accels);
    }
  }
  // The items after the last separator are still only in `section`; without this they would never
  // reach the menu.
  close_section();
}

}  // namespace larkmoor::platform::gtk
