/*
 * Turns a page's menu commands into work on trees of MenuNode objects, which are shared between
 * menus and guarded by a MenuStore. A command first reads its arguments and finds its nodes by
 * resource id in the calling web view's table, then touches their fields inside store.read or
 * store.edit. Showing a menu crosses threads: the work is posted to the platform's main thread
 * together with the response, so the page gets its answer after the platform has given one. The
 * field commands are stamped out of the getter and setter templates, each paired with a requires_
 * check that refuses kinds without that field.
 */
#include "plugins/core/menu_plugin.hpp"

#include <array>
#include <utility>
#include <vector>

#include "app/application_menu.hpp"
#include "bridge/command_args.hpp"
#include "plugins/core/accelerator.hpp"
#include "plugins/core/command_table.hpp"
#include "plugins/core/image_plugin.hpp"

namespace larkmoor {
namespace {

using platform::MenuAction;
using platform::PageMenuEntry;
using Type = MenuNode::Type;
using NodePtr = std::shared_ptr<MenuNode>;

// One row ties the name a page passes as "item" to the platform action and the label used when the
// page gives none. A row without an action does nothing when chosen.
struct Predefined {
  std::string_view name;
  std::optional<MenuAction> action;
  std::string_view text;
};

// The size is spelled out, so a new row needs the 16 raised with it. Names are compared exactly,
// including case, and need not resemble the action: "Maximize" runs kZoom.
constexpr std::array<Predefined, 16> kPredefined{{
    {"Separator", std::nullopt, ""},
    {"Copy", MenuAction::kCopy, "&Copy"},
    {"Cut", MenuAction::kCut, "Cu&t"},
    {"Paste", MenuAction::kPaste, "&Paste"},
    {"SelectAll", MenuAction::kSelectAll, "Select &All"},
    {"Undo", MenuAction::kUndo, "Undo"},
    {"Redo", MenuAction::kRedo, "Redo"},
    {"Minimize", MenuAction::kMinimize, "&Minimize"},
    {"Maximize", MenuAction::kZoom, "Zoom"},
    {"Fullscreen", MenuAction::kToggleFullScreen, "Toggle Full Screen"},
    {"Hide", MenuAction::kHide, "Hide"},
    {"HideOthers", MenuAction::kHideOthers, "Hide Others"},
    {"CloseWindow", MenuAction::kCloseWindow, "C&lose Window"},
    {"Quit", MenuAction::kQuit, "Quit"},
    {"About", MenuAction::kAbout, "About"},
    {"Services", MenuAction::kServices, "Services"},
}};

ipc::InvokeResponse failed(const std::string& message) {
  return ipc::invoke_error(message);
}

// The commands call this inside store.read or store.edit. The result is a copy that stays valid
// after the lock is released.
nlohmann::json describe(const MenuNode& node) {
  return {{"rid", node.rid}, {"id", node.id}, {"kind", type_name(node.type)}};
}

// Puts a new node in the caller's table and answers {rid, id}.
std::expected<NodePtr, std::string> keep(App& app, const CommandCall& call, NodePtr node) {
  auto rid = app.resources(call.webview_label).add(node);
  if (!rid) {
    return std::unexpected(rid.error().message);
  }
  // The table hands out the id, so the node learns its own only after it has been added.
  node->rid = *rid;
  return node;
}

// The "items" argument: resource ids of menu nodes.
std::expected<std::vector<NodePtr>, std::string> items_argument(App& app, const CommandCall& call) {
  // The order of the ids is kept and repeated ids stay repeated. One bad id fails the whole list
  // before any menu has been changed.
  auto rids = argument<std::vector<std::uint32_t>>(call, "items");
  if (!rids) {
    return std::unexpected(rids.error());
  }
  std::vector<NodePtr> items;
  for (const std::uint32_t rid : *rids) {
    // Asking for the kind "menu" is what the unchecked cast below relies on: a resource of another
    // kind, such as an image, must not get that far.
    auto resource = app.resources(call.webview_label).get(rid, "menu");
    if (!resource) {
      return std::unexpected(resource.error().message);
    }
    items.push_back(std::static_pointer_cast<MenuNode>(*resource));
  }
  return items;
}

// The optional "accelerator" argument as a shortcut.
std::expected<std::optional<platform::MenuShortcut>, std::string> accelerator_argument(
    App&, const CommandCall& call) {
  auto text = optional_argument<std::string>(call, "accelerator");
  if (!text) {
    return std::unexpected(text.error());
  }
  // An absent accelerator is a valid answer meaning no shortcut, so set_accelerator without one
  // clears what the node had.
  if (!*text) {
    return std::optional<platform::MenuShortcut>();
  }
  auto shortcut = parse_accelerator(**text);
  // The parser knows only the text, so its complaint is wrapped with the command and key before
  // the page sees it.
  if (!shortcut) {
    return std::unexpected(invalid_args(call, "accelerator", shortcut.error()));
  }
  return std::optional(*shortcut);
}

// What `new` reads besides the kind, each optional.
std::expected<void, std::string> apply_options(App& app, const CommandCall& call, MenuNode& node) {
  // Each option is read only when the one before it succeeded, so icon carries the first error,
  // and a good icon proves that all the others can be dereferenced. The node is not touched until
  // then, so a bad option leaves it as it was.
  auto text = optional_argument<std::string>(call, "text");
  auto enabled = text ? optional_argument<bool>(call, "enabled") : std::unexpected(text.error());
  auto checked = enabled ? optional_argument<bool>(call, "checked") : std::unexpected(enabled.error());
  auto accelerator = checked ? accelerator_argument(app, call) : std::unexpected(checked.error());
  auto predefined =
      accelerator ? optional_argument<std::string>(call, "item") : std::unexpected(accelerator.error());
  auto icon = predefined ? optional_image_argument(app, call, "icon") : std::unexpected(predefined.error());
  if (!icon) {
    return std::unexpected(icon.error());
  }
  // Only a Predefined node uses "item", and it must name a row of the table. For other kinds the
  // argument has to be a string if given, but is otherwise ignored.
  if (node.type == Type::kPredefined) {
    const auto found = std::ranges::find(kPredefined, predefined->value_or(""), &Predefined::name);
    if (found == kPredefined.end()) {
      return std::unexpected(invalid_args(call, "item", "expected the name of a predefined item"));
    }
    node.action = found->action;
    node.text = found->text;
  }
  // Comes after the predefined label has been set, so the page's text wins and the label is the
  // fallback: item "Copy" alone keeps "&Copy", while with text "Duplicate" it shows that and still
  // copies.
  node.text = text->value_or(node.text);
  node.enabled = enabled->value_or(true);
  node.checked = checked->value_or(false);
  // Assigned even when absent, which leaves the node without a shortcut. The same holds for the
  // icon.
  node.accelerator = *accelerator;
  node.icon = *std::move(icon);
  return {};
}

// The node goes into the resource table as the very last step. If the kind, an option or an item
// is wrong, the page gets an error and no resource id is used up.
ipc::InvokeResponse new_node(App& app, const CommandCall& call, MenuStore& store) {
  auto kind = argument<std::string>(call, "kind");
  auto id = kind ? optional_argument<std::string>(call, "id") : std::unexpected(kind.error());
  if (!id) {
    return failed(id.error());
  }
  const auto type = type_named(*kind);
  if (!type) {
    return failed(invalid_args(call, "kind", "expected Menu, Submenu, MenuItem, Check, Icon or Predefined"));
  }
  NodePtr node = store.make(*type, *id, call.webview_label);
  if (auto applied = apply_options(app, call, *node); !applied) {
    return failed(applied.error());
  }
  // Without "items" nothing is inserted, so kinds that hold no items can be made by the same
  // command. With them, the nodes go in at the end, as no position is passed.
  if (auto items = argument_value(call, "items"); items && *items != nullptr) {
    auto nodes = items_argument(app, call);
    auto inserted = nodes ? store.insert(*node, *nodes, std::nullopt) : std::unexpected(nodes.error());
    if (!inserted) {
      return failed(inserted.error());
    }
  }
  auto kept = keep(app, call, node);
  return kept ? ok({{"rid", (*kept)->rid}, {"id", (*kept)->id}}) : failed(kept.error());
}

// A command on the menu node "rid": `work` runs with it under the store's lock.
template <typename Work>
CommandFunction on_node(std::shared_ptr<MenuStore> store, Work work) {
  return answer([store, work](App& app, const CommandCall& call) -> ipc::InvokeResponse {
    // The local pointer keeps the node alive while `work` runs, even if the page closes its
    // resource meanwhile. No lock is taken at this point: work that reads or changes fields calls
    // menus.read or menus.edit itself, once its arguments are parsed.
    auto node = menu_argument(app, call, "rid");
    if (!node) {
      return failed(node.error());
    }
    return work(app, call, *store, **node);
  });
}

// insert / append / prepend: items into the menu at a position (the end when absent).
CommandFunction insert_at(std::shared_ptr<MenuStore> store, std::optional<std::size_t> fixed) {
  return on_node(store, [fixed](App& app, const CommandCall& call, MenuStore& menus, MenuNode& menu) {
    // The items are resolved first, and if that fails the position is not even read, so the page
    // hears about the items.
    auto items = items_argument(app, call);
    std::optional<std::size_t> position = fixed;
    // append and insert are both built with no fixed position, so only the command's name tells
    // them apart. insert then requires a position, append leaves it empty for the end, and prepend
    // always passes 0.
    if (items && call.name == "insert") {
      auto at = argument<std::size_t>(call, "position");
      if (!at) {
        return failed(at.error());
      }
      position = *at;
    }
    auto inserted = items ? menus.insert(menu, *std::move(items), position) : std::unexpected(items.error());
    return inserted ? ok(nullptr) : failed(inserted.error());
  });
}

// Like the three checks after it, this has the signature getter and setter expect, and those run
// it under the store's lock. The error names the kind, so the page can see which node it passed by
// mistake.
std::expected<void, std::string> requires_items(const MenuNode& node) {
  if (!node.holds_items()) {
    return std::unexpected("a " + std::string(type_name(node.type)) + " holds no items");
  }
  return {};
}

// Refuses the top-level Menu alone. A Submenu passes, because it appears as an entry with its own
// text inside its parent.
std::expected<void, std::string> requires_entry(const MenuNode& node) {
  if (node.type == Type::kMenu) {
    return std::unexpected("a Menu is no entry of a menu: it has no text, state or accelerator");
  }
  return {};
}

// Every node has an icon field, but only the Icon kind may be given one through set_icon.
std::expected<void, std::string> requires_icon(const MenuNode& node) {
  if (node.type != Type::kIcon) {
    return std::unexpected("a " + std::string(type_name(node.type)) + " has no icon");
  }
  return {};
}

// Guards both is_checked and set_checked, so a plain MenuItem answers an error instead of a
// meaningless false.
std::expected<void, std::string> requires_check(const MenuNode& node) {
  if (node.type != Type::kCheck) {
    return std::unexpected("a " + std::string(type_name(node.type)) + " has no check mark");
  }
  return {};
}

// A getter of one field: `check` says whether the node has it.
template <typename Read>
CommandFunction getter(std::shared_ptr<MenuStore> store,
                       std::expected<void, std::string> (*check)(const MenuNode&), Read read) {
  // The check and the read happen in one store.read, and the JSON value is built before it ends,
  // so no reference into the node escapes the lock.
  return on_node(store, [check, read](App&, const CommandCall&, MenuStore& menus, MenuNode& node) {
    return menus.read([&]() -> ipc::InvokeResponse {
      auto has = check(node);
      return has ? ok(read(node)) : failed(has.error());
    });
  });
}

// A required argument of type T, read as a setter reads its value.
template <typename T>
auto required(std::string_view key) {
  // Gives argument<T> the (app, call) shape that setter calls, so it can stand in the same place
  // as accelerator_argument. The key is captured as a view and has to outlive the command, which
  // the string literals passed here do.
  return [key](App&, const CommandCall& call) { return argument<T>(call, key); };
}

// A setter of the field `field` to what `read` makes of the call's arguments.
template <typename T, typename Read>
CommandFunction setter(std::shared_ptr<MenuStore> store,
                       std::expected<void, std::string> (*check)(const MenuNode&), Read read,
                       T MenuNode::*field) {
  // T is the type of the field itself, so for set_accelerator it is an optional shortcut, and an
  // empty value is stored like any other.
  return on_node(store,
                 [check, read, field](App& app, const CommandCall& call, MenuStore& menus, MenuNode& node) {
                   // Read before the edit begins: a bad argument changes nothing, and looking up
                   // and copying an icon does not hold the store's lock.
                   std::expected<T, std::string> value = read(app, call);
                   if (!value) {
                     return failed(value.error());
                   }
                   return menus.edit([&]() -> ipc::InvokeResponse {
                     // The kind is checked after the value has been read, so a call that is wrong
                     // in both ways reports its argument.
                     auto has = check(node);
                     if (!has) {
                       return failed(has.error());
                     }
                     node.*field = *std::move(value);
                     return ok(nullptr);
                   });
                 });
}

// The first node with `id` at or below `menu`, depth first; each shared node is searched once.
const MenuNode* find_by_id(const MenuNode& menu, std::string_view id, std::vector<const MenuNode*>& seen) {
  // The menu passed in is not compared itself, only what hangs below it. If a menu holds A and
  // then B, and A holds X, the order is A, X, B, so an X inside A is found before a B with the
  // same id.
  for (const auto& item : menu.items) {
    if (item->id == id) {
      return item.get();
    }
    // A node placed in several menus is reached more than once. It was fully searched the first
    // time without success, so going down again would only repeat that work.
    if (std::ranges::find(seen, item.get()) == seen.end()) {
      seen.push_back(item.get());
      if (const MenuNode* found = find_by_id(*item, id, seen)) {
        return found;
      }
    }
  }
  return nullptr;
}

// The menu "rid" and the window "label" (the calling one by default) that a command shows it in.
struct Showing {
  // A shared pointer, so the menu survives until the posted work has run, even if the page closes
  // its resource in between.
  NodePtr menu;
  std::string window;
};

// The label is only a name at this point. Whether such a window exists is asked later on the main
// thread, just before the menu is shown.
std::expected<Showing, std::string> showing_argument(App& app, const CommandCall& call) {
  auto node = menu_argument(app, call, "rid");
  auto label = node ? optional_argument<std::string>(call, "label") : std::unexpected(node.error());
  if (!label) {
    return std::unexpected(label.error());
  }
  return Showing{*std::move(node), label->value_or(call.window_label)};
}

// Shows a page-made Menu as the menu bar from now on, answering once the platform has it. GTK gives every
// window of an application the same menu bar, so a window's menu is the application's.
CommandFunction menu_bar_command(std::shared_ptr<MenuStore> store) {
  // Takes the call by value because the answer comes after this function has returned. Each path
  // responds once: here for bad arguments, otherwise inside the posted task.
  return [store](App& app, CommandCall call) {
    auto showing = showing_argument(app, call);
    if (!showing) {
      call.respond(failed(showing.error()));
      return;
    }
    // Stricter than popup, which takes any node that holds items: a Submenu can pop up but cannot
    // become the menu bar.
    if (showing->menu->type != Type::kMenu) {
      call.respond(failed(invalid_args(call, "rid", "expected a Menu")));
      return;
    }
    platform::Platform& platform = app.platform();
    // Everything the task needs is copied or moved in, since the call is gone when it runs. Only
    // the platform is held by reference, so it must outlive the tasks posted to it.
    platform.post_to_main_thread([&platform, store, menu = showing->menu,
                                  handler = store->activation_handler(app), window = showing->window,
                                  respond = std::move(call.respond)] {
      // Asked here and not before posting, because the window may have closed while the task was
      // waiting.
      if (!platform.has_window(window)) {
        respond(failed("window not found"));
        return;
      }
      // Filled in by `first`, which refers to this local variable and so may be called only while
      // attach is running. It carries the platform's result out to the response below.
      Result<> set;
      const auto first = [&](std::vector<PageMenuEntry> entries) {
        set = platform.set_menu_bar(std::move(entries), handler);
      };
      // Meant for calls after this task has ended, so it holds copies and no references to locals.
      // It posts to the main thread instead of calling the platform on whichever thread the
      // refresh started.
      auto shown = [&platform, handler](std::vector<PageMenuEntry> entries) {
        platform.post_to_main_thread([&platform, handler, entries = std::move(entries)]() mutable {
          (void)platform.set_menu_bar(std::move(entries), handler);  // a refresh; the page saw the first
        });
      };
      auto attached = store->attach("menu bar", menu, first, shown);
      // An attach error is looked at first, since `set` says something only if `first` was called.
      // After that the platform's own refusal is reported.
      respond(!attached ? failed(attached.error()) : set ? ok(nullptr) : failed(set.error().message));
    });
  };
}

// Shows the menu once, from a snapshot. Unlike the menu bar it is not attached to the store, so
// later edits do not reach a popup already requested.
CommandFunction popup(std::shared_ptr<MenuStore> store) {
  return [store](App& app, CommandCall call) {
    auto showing = showing_argument(app, call);
    if (!showing) {
      call.respond(failed(showing.error()));
      return;
    }
    // The check and the snapshot share one read, so the entries show the menu at a single moment.
    // The main thread then works from that copy and does not need the store.
    auto entries = store->read([&] {
      auto has = requires_items(*showing->menu);
      return has ? store->snapshot(*showing->menu) : std::unexpected(has.error());
    });
    if (!entries) {
      call.respond(failed(entries.error()));
      return;
    }
    platform::Platform& platform = app.platform();
    // The task is mutable because it gives its entries away to popup_menu, which is fine as it
    // runs once.
    platform.post_to_main_thread([&platform, handler = store->activation_handler(app),
                                  window = showing->window, entries = *std::move(entries),
                                  respond = std::move(call.respond)]() mutable {
      if (!platform.has_window(window)) {
        respond(failed("window not found"));
        return;
      }
      auto shown = platform.popup_menu(window, std::move(entries), handler);
      respond(shown ? ok(nullptr) : failed(shown.error().message));
    });
  };
}

// The window shell's standard menu bar, rebuilt as page-made nodes the page may change.
ipc::InvokeResponse create_default(App& app, const CommandCall& call, MenuStore& store) {
  const ShellContext& context = app.context();
  // The product name is optional in the configuration, and the package name takes its place when
  // it is not set.
  const platform::ApplicationMenu standard = default_application_menu(
      context.package_info, context.config.product_name.value_or(context.package_info.name));
  NodePtr bar = store.make(Type::kMenu, std::nullopt, call.webview_label);
  std::vector<NodePtr> submenus;
  for (const platform::Submenu& submenu : standard.submenus) {
    NodePtr made = store.make(Type::kSubmenu, std::nullopt, call.webview_label);
    made->text = submenu.title;
    for (const platform::MenuItem& item : submenu.items) {
      // Every standard item becomes a Predefined node, with the action and label taken straight
      // from the standard menu and not looked up in kPredefined.
      NodePtr entry = store.make(Type::kPredefined, std::nullopt, call.webview_label);
      entry->action = item.action;
      entry->text = item.label;
      entry->accelerator = item.shortcut;
      // Added directly, without an edit: none of these nodes is in a resource table yet, so no
      // command from the page can name them.
      made->items.push_back(std::move(entry));
    }
    submenus.push_back(std::move(made));
  }
  // The finished submenus go into the bar in one step through the store, as they would for the
  // append command.
  if (auto inserted = store.insert(*bar, std::move(submenus), std::nullopt); !inserted) {
    return failed(inserted.error());
  }
  // Only the bar is put into the table here. The submenus and entries stay alive through the item
  // lists that hold them.
  auto kept = keep(app, call, bar);
  return kept ? ok({{"rid", (*kept)->rid}, {"id", (*kept)->id}}) : failed(kept.error());
}

}  // namespace

// All kinds of menu node share the resource kind "menu", so a successful result says nothing about
// the node's type. Callers that need a Menu or a Submenu must check that themselves.
std::expected<NodePtr, std::string> menu_argument(App& app, const CommandCall& call, std::string_view key) {
  return resource_argument<MenuNode>(app, call, key, "menu");
}

std::unique_ptr<Plugin> make_menu_plugin(std::shared_ptr<MenuStore> store) {
  // Adapts plain functions that need the store to the table's signature. Each command made this
  // way holds a share of the store, which therefore lives at least as long as the commands.
  const auto with_store = [store](ipc::InvokeResponse (*command)(App&, const CommandCall&, MenuStore&)) {
    return answer([store, command](App& app, const CommandCall& call) { return command(app, call, *store); });
  };
  // Checks that the node is a Submenu and answers success without changing anything. Both commands
  // ending in _for_nsapp use it, so pages that call them get a normal answer.
  const auto accepted = on_node(store, [](App&, const CommandCall& call, MenuStore&, MenuNode& node) {
    return node.type == Type::kSubmenu ? ok(nullptr)
                                       : failed(invalid_args(call, "rid", "expected a Submenu"));
  });
  // The getter and setter of a field are given the same check, so a kind that can be read can also
  // be changed. Accelerator and icon have a setter only.
  return std::make_unique<CommandTablePlugin>(
      "menu",
      std::map<std::string, CommandFunction, std::less<>>{
          {"new", with_store(new_node)},
          {"create_default", with_store(create_default)},
          {"append", insert_at(store, std::nullopt)},
          {"prepend", insert_at(store, 0)},
          {"insert", insert_at(store, std::nullopt)},
          {"remove", on_node(store,
                             [](App& app, const CommandCall& call, MenuStore& menus, MenuNode& menu) {
                               // Found by resource id like the menu itself, and before the edit
                               // starts, so a failed lookup never takes the lock.
                               auto item = menu_argument(app, call, "item");
                               if (!item) {
                                 return failed(item.error());
                               }
                               return menus.edit([&]() -> ipc::InvokeResponse {
                                 if (auto has = requires_items(menu); !has) {
                                   return failed(has.error());
                                 }
                                 // Compares pointers, not ids, so another node with an equal id is
                                 // not removed by mistake. If the same node is in the menu twice,
                                 // only its first place is cleared.
                                 const auto found = std::ranges::find(menu.items, *item);
                                 if (found == menu.items.end()) {
                                   return failed("the item is not in this menu");
                                 }
                                 menu.items.erase(found);
                                 return ok(nullptr);
                               });
                             })},
          {"remove_at", on_node(store,
                                [](App&, const CommandCall& call, MenuStore& menus, MenuNode& menu) {
                                  auto position = argument<std::size_t>(call, "position");
                                  if (!position) {
                                    return failed(position.error());
                                  }
                                  return menus.edit([&]() -> ipc::InvokeResponse {
                                    if (auto has = requires_items(menu); !has) {
                                      return failed(has.error());
                                    }
                                    // A position past the end is no error and answers null. With
                                    // three items, 2 removes the last one and 3 removes nothing.
                                    if (*position >= menu.items.size()) {
                                      return ok(nullptr);
                                    }
                                    const auto at =
                                        menu.items.begin() + static_cast<std::ptrdiff_t>(*position);
                                    // Described before the erase, which may drop the last
                                    // reference to the node and destroy it.
                                    nlohmann::json removed = describe(**at);
                                    menu.items.erase(at);
                                    return ok(std::move(removed));
                                  });
                                })},
          {"items", getter(store, requires_items,
                           [](const MenuNode& menu) {
                             // Starts out as an array, so that a menu without items answers [] and
                             // not null.
                             nlohmann::json items = nlohmann::json::array();
                             for (const auto& item : menu.items) {
                               items.push_back(describe(*item));
                             }
                             return items;
                           })},
          {"get", on_node(store,
                          [](App&, const CommandCall& call, MenuStore& menus, MenuNode& menu) {
                            auto id = argument<std::string>(call, "id");
                            if (!id) {
                              return failed(id.error());
                            }
                            return menus.read([&]() -> ipc::InvokeResponse {
                              // Fresh for every search and used only within it, so it needs no
                              // lock of its own.
                              std::vector<const MenuNode*> seen;
                              // The result is a borrowed pointer into the tree, valid only while
                              // the read lasts, so it is described before the lock is released. An
                              // unknown id answers null, not an error.
                              const MenuNode* found = find_by_id(menu, *id, seen);
                              return ok(found != nullptr ? describe(*found) : nlohmann::json());
                            });
                          })},
          {"popup", popup(store)},
          {"set_as_app_menu", menu_bar_command(store)},
          {"set_as_window_menu", menu_bar_command(store)},
          {"set_as_windows_menu_for_nsapp", accepted},
          {"set_as_help_menu_for_nsapp", accepted},
          {"text",
           getter(store, requires_entry, [](const MenuNode& node) { return nlohmann::json(node.text); })},
          {"set_text", setter(store, requires_entry, required<std::string>("text"), &MenuNode::text)},
          {"is_enabled",
           getter(store, requires_entry, [](const MenuNode& node) { return nlohmann::json(node.enabled); })},
          {"set_enabled", setter(store, requires_entry, required<bool>("enabled"), &MenuNode::enabled)},
          {"is_checked",
           getter(store, requires_check, [](const MenuNode& node) { return nlohmann::json(node.checked); })},
          {"set_checked", setter(store, requires_check, required<bool>("checked"), &MenuNode::checked)},
          {"set_accelerator", setter(store, requires_entry, accelerator_argument, &MenuNode::accelerator)},
          {"set_icon",
           setter(
               store, requires_icon,
               [](App& app, const CommandCall& call) { return optional_image_argument(app, call, "icon"); },
               &MenuNode::icon)},
      });
}

}  // namespace larkmoor
