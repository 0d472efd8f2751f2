// The menus pages build: every menu, submenu and item is a resource ("menu") of the web view that made it,
// and menus may share items. The store holds them all under one lock, knows where menus are shown (the menu
// bar, tray icons) and shows each of those again whenever anything in it changes. Activations come back by
// the entry's key: a check item's mark flips and the page hears "shell://menu-event" with the item's id.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "app/resource_table.hpp"
#include "platform/platform.hpp"

namespace larkmoor {

class MenuNode final : public Resource {
 public:
  enum class Type { kMenu, kSubmenu, kItem, kCheck, kIcon, kPredefined };

  MenuNode(Type of_type, std::uint64_t its_key, std::string its_id, std::string made_by)
      : type(of_type), key(its_key), id(std::move(its_id)), webview(std::move(made_by)) {}
  [[nodiscard]] std::string_view kind() const override { return "menu"; }
  [[nodiscard]] bool holds_items() const { return type == Type::kMenu || type == Type::kSubmenu; }

  const Type type;
  const std::uint64_t key;
  const std::string id;       // what the page chose, or the key as text; events carry it
  const std::string webview;  // the web view whose table holds it: its window hears the events
  std::uint32_t rid = 0;      // set once, right after the node joins the table

  // Guarded by the store's lock.
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<platform::MenuShortcut> accelerator;
  std::optional<platform::MenuAction> action;  // predefined items; a separator when absent
  std::optional<platform::RgbaImage> icon;
  std::vector<std::shared_ptr<MenuNode>> items;
};

// The names of the node types as pages write them: "Menu", "Submenu", "MenuItem", "Check", "Icon",
// "Predefined".
[[nodiscard]] std::string_view type_name(MenuNode::Type type);
[[nodiscard]] std::optional<MenuNode::Type> type_named(std::string_view name);

// How much one shown menu may hold, with every shared submenu counted where it appears.
inline constexpr std::size_t kMaxMenuEntries = 4096;
inline constexpr std::size_t kMaxMenuDepth = 16;

class MenuStore : public std::enable_shared_from_this<MenuStore> {
 public:
  using Shown = std::function<void(std::vector<platform::PageMenuEntry>)>;

  // A new node with a key of its own; `id` defaults to the key as text.
  [[nodiscard]] std::shared_ptr<MenuNode> make(MenuNode::Type type, std::optional<std::string> id,
                                               std::string webview);

  // Reads or changes nodes under the lock. `edit` shows every attached menu again afterwards.
  template <typename F>
  auto read(F&& f) const {
    std::scoped_lock lock(mutex_);
    return f();
  }
  template <typename F>
  auto edit(F&& f) {
    std::unique_lock lock(mutex_);
    auto result = f();
    show_attached(lock);
    return result;
  }

  // Puts `items` into `menu` at `position`, refusing a node that would hold itself, a Menu as an item and a
  // result past the limits of any menu that shows it; nothing changes on refusal.
  std::expected<void, std::string> insert(MenuNode& menu, std::vector<std::shared_ptr<MenuNode>> items,
                                          std::optional<std::size_t> position);

  // The menu as the platform shows it, or why it cannot be shown (the limits). Caller holds the lock.
  [[nodiscard]] std::expected<std::vector<platform::PageMenuEntry>, std::string> snapshot(
      const MenuNode& menu) const;

  // Shows `menu` through `first` now and through `shown` after every change until detached or replaced
  // under the same name. Both are called under the lock, so what they post keeps the order of the changes.
  std::expected<void, std::string> attach(std::string name, std::shared_ptr<MenuNode> menu,
                                          const Shown& first, Shown shown);
  void detach(std::string_view name);

  // The activation handler of every shown page menu: flips a check item's mark, tells the item's window.
  [[nodiscard]] platform::PageMenuHandler activation_handler(App& app);

 private:
  struct Attachment {
    std::shared_ptr<MenuNode> menu;
    Shown shown;
  };
  void show_attached(std::unique_lock<std::mutex>& lock);
  // The most levels of submenus below any node of the store. Caller holds the lock.
  [[nodiscard]] std::size_t deepest_nesting() const;
  void activated(App& app, std::uint64_t key);

  mutable std::mutex mutex_;
  std::uint64_t next_key_ = 1;
  std::map<std::uint64_t, std::weak_ptr<MenuNode>> nodes_;  // every node made, by key
  std::map<std::string, Attachment, std::less<>> attached_;
};

}  // namespace larkmoor
