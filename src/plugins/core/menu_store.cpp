/*
 * Flattens the shared graph of menu nodes into bounded trees of platform entries and keeps every
 * attached menu up to date. A change goes into the nodes first, is then checked by taking
 * snapshots, and is either rolled back or pushed out through the attachments. An activation
 * travels the other way: its key finds the node in a weak index, a check mark may flip and be
 * shown again, and the event leaves after the lock is released. The mutex is not recursive and the
 * attachment callbacks run under it, so they must not call back into the store's locking methods.
 */
#include "plugins/core/menu_store.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <set>
#include <utility>

#include "bridge/events/event_bus.hpp"

namespace larkmoor {
namespace {

using platform::PageMenuEntry;
using Type = MenuNode::Type;

// type_name dereferences its search result unchecked, so each enumerator of Type needs a row here.
constexpr std::array<std::pair<Type, std::string_view>, 6> kTypeNames{{
    {Type::kMenu, "Menu"},
    {Type::kSubmenu, "Submenu"},
    {Type::kItem, "MenuItem"},
    {Type::kCheck, "Check"},
    {Type::kIcon, "Icon"},
    {Type::kPredefined, "Predefined"},
}};

// Whether `target` is `from` or lies anywhere below it; each shared node is walked once.
bool reaches(const MenuNode& from, const MenuNode* target, std::set<const MenuNode*>& seen) {
  if (&from == target) {
    return true;
  }
  // A node seen before has already been searched without finding the target, or the walk would
  // have ended, so false is right here.
  if (!seen.insert(&from).second) {
    return false;
  }
  return std::ranges::any_of(from.items, [&](const auto& item) { return reaches(*item, target, seen); });
}

std::string too_large() {
  return "a menu shows at most " + std::to_string(kMaxMenuEntries) + " entries and " +
         std::to_string(kMaxMenuDepth) + " levels of submenus";
}

// The levels of submenus below `node`, each node's counted once (menus may share submenus).
std::size_t nesting(const MenuNode& node, std::map<const MenuNode*, std::size_t>& known) {
  if (const auto found = known.find(&node); found != known.end()) {
    return found->second;
  }
  // An item or an empty submenu has 0 levels, and a menu holding one empty submenu has 1. The
  // recursion ends because insert refuses cycles.
  std::size_t levels = 0;
  for (const auto& item : node.items) {
    if (item->holds_items()) {
      levels = std::max(levels, nesting(*item, known) + 1);
    }
  }
  known.emplace(&node, levels);
  return levels;
}

// One instance serves one snapshot, because count_ runs across the whole tree. A submenu of 10
// items placed twice costs 22 entries: two for the submenu and twenty for its items.
class Flattener {
 public:
  std::expected<std::vector<PageMenuEntry>, std::string> entries_of(const MenuNode& menu, std::size_t depth) {
    // The shown menu itself is depth 0, so depth 16 passes and 17 is refused, even when the
    // submenu there is empty.
    if (depth > kMaxMenuDepth) {
      return std::unexpected(too_large());
    }
    std::vector<PageMenuEntry> entries;
    for (const auto& item : menu.items) {
      // Counting before building stops the walk at the 4097th entry, however often submenus are
      // shared.
      if (++count_ > kMaxMenuEntries) {
        return std::unexpected(too_large());
      }
      auto entry = entry_of(*item, depth);
      if (!entry) {
        return std::unexpected(entry.error());
      }
      entries.push_back(*std::move(entry));
    }
    return entries;
  }

 private:
  std::expected<PageMenuEntry, std::string> entry_of(const MenuNode& node, std::size_t depth) {
    PageMenuEntry entry;
    entry.key = node.key;
    entry.text = node.text;
    entry.enabled = node.enabled;
    entry.accelerator = node.accelerator;
    switch (node.type) {
      case Type::kMenu:
      case Type::kSubmenu: {
        entry.kind = PageMenuEntry::Kind::kSubmenu;
        auto items = entries_of(node, depth + 1);
        if (!items) {
          return std::unexpected(items.error());
        }
        entry.items = *std::move(items);
        break;
      }
      case Type::kCheck:
        entry.kind = PageMenuEntry::Kind::kCheck;
        entry.checked = node.checked;
        break;
      case Type::kPredefined:
        entry.kind = PageMenuEntry::Kind::kPredefined;
        entry.action = node.action;
        break;
      case Type::kItem:
      case Type::kIcon:
        entry.kind = PageMenuEntry::Kind::kItem;
        break;
    }
    return entry;
  }

  std::size_t count_ = 0;
};

}  // namespace

std::string_view type_name(MenuNode::Type type) {
  return std::ranges::find(kTypeNames, type, &std::pair<Type, std::string_view>::first)->second;
}

std::optional<MenuNode::Type> type_named(std::string_view name) {
  const auto found = std::ranges::find(kTypeNames, name, &std::pair<Type, std::string_view>::second);
  return found != kTypeNames.end() ? std::optional(found->first) : std::nullopt;
}

std::shared_ptr<MenuNode> MenuStore::make(MenuNode::Type type, std::optional<std::string> id,
                                          std::string webview) {
  std::scoped_lock lock(mutex_);
  const std::uint64_t key = next_key_++;
  auto node = std::make_shared<MenuNode>(type, key, id.value_or(std::to_string(key)), std::move(webview));
  // Nodes the pages have let go of leave the index now and then, so it stays the size of what lives.
  if (std::has_single_bit(nodes_.size() + 1)) {
    std::erase_if(nodes_, [](const auto& entry) { return entry.second.expired(); });
  }
  nodes_.emplace(key, node);
  return node;
}

std::expected<void, std::string> MenuStore::insert(MenuNode& menu,
                                                   std::vector<std::shared_ptr<MenuNode>> items,
                                                   std::optional<std::size_t> position) {
  std::unique_lock lock(mutex_);
  if (!menu.holds_items()) {
    return std::unexpected("a " + std::string(type_name(menu.type)) + " holds no items");
  }
  // No position means append. A menu of 3 items accepts 0 to 3, where 3 is the end.
  const std::size_t at = position.value_or(menu.items.size());
  if (at > menu.items.size()) {
    return std::unexpected("position " + std::to_string(at) + " is past the end of a menu of " +
                           std::to_string(menu.items.size()) + " items");
  }
  for (const auto& item : items) {
    if (item->type == Type::kMenu) {
      return std::unexpected("a Menu cannot be an item; a Submenu can");
    }
    std::set<const MenuNode*> seen;
    // If `menu` lies below the item, adding the item would close a loop and the recursive walks
    // would never end, so this comes before any change.
    if (reaches(*item, &menu, seen)) {
      return std::unexpected("a submenu cannot hold itself");
    }
  }
  const auto first = menu.items.begin() + static_cast<std::ptrdiff_t>(at);
  menu.items.insert(first, items.begin(), items.end());
  // Every menu that shows this one grows with it; the change stands only if all of them stay in bounds, and
  // so do the menus that hold this one, shown or not: a chain built a level at a time from the top is held to
  // the limit as one built from the bottom is.
  std::optional<std::string> refused;
  // The snapshot counts what lies below `menu`, while deepest_nesting also sees its holders.
  // Adding a submenu at the bottom of a 16-level chain passes the first with 1 level and fails the
  // second with 17.
  if (auto own = snapshot(menu); !own) {
    refused = own.error();
  } else if (deepest_nesting() > kMaxMenuDepth) {
    refused = too_large();
  }
  for (const auto& [name, attachment] : attached_) {
    if (auto shown = snapshot(*attachment.menu); !refused && !shown) {
      refused = shown.error();
    }
  }
  if (refused) {
    // The position is computed anew from the index because the insertion may have moved the
    // vector's storage and invalidated `first`.
    const auto undo = menu.items.begin() + static_cast<std::ptrdiff_t>(at);
    menu.items.erase(undo, undo + static_cast<std::ptrdiff_t>(items.size()));
    return std::unexpected(*refused);
  }
  show_attached(lock);
  return {};
}

std::size_t MenuStore::deepest_nesting() const {
  // Sharing `known` across the loop means a submenu held by many menus is measured once.
  std::map<const MenuNode*, std::size_t> known;
  std::size_t deepest = 0;
  for (const auto& [key, weak] : nodes_) {
    if (const auto node = weak.lock()) {
      deepest = std::max(deepest, nesting(*node, known));
    }
  }
  return deepest;
}

// Takes no lock of its own, since callers already hold the mutex. Each call starts its entry count
// at zero.
std::expected<std::vector<PageMenuEntry>, std::string> MenuStore::snapshot(const MenuNode& menu) const {
  return Flattener().entries_of(menu, 0);
}

std::expected<void, std::string> MenuStore::attach(std::string name, std::shared_ptr<MenuNode> menu,
                                                   const Shown& first, Shown shown) {
  std::scoped_lock lock(mutex_);
  // A menu past the limits is refused before `first` runs or an earlier attachment of that name is
  // replaced.
  auto entries = snapshot(*menu);
  if (!entries) {
    return std::unexpected(entries.error());
  }
  first(*std::move(entries));
  attached_.insert_or_assign(std::move(name), Attachment{std::move(menu), std::move(shown)});
  return {};
}

void MenuStore::detach(std::string_view name) {
  // Shown callbacks run under this same lock, so once detach returns the removed one is not called
  // again. An unknown name is ignored.
  std::scoped_lock lock(mutex_);
  if (const auto found = attached_.find(name); found != attached_.end()) {
    attached_.erase(found);
  }
}

// The lock parameter is not used inside; it makes callers present the lock they hold. Attached
// menus are all sent again, whether or not the change touched them.
void MenuStore::show_attached(std::unique_lock<std::mutex>&) {
  for (const auto& [name, attachment] : attached_) {
    // Every change was checked against the limits of the menus that show it.
    if (auto entries = snapshot(*attachment.menu)) {
      attachment.shown(*std::move(entries));
    }
  }
}

// The handler does nothing once the store is gone. It keeps `app` by reference, so `app` must
// outlive it.
platform::PageMenuHandler MenuStore::activation_handler(App& app) {
  // Weak: the handler travels inside the functions the store keeps for its shown menus.
  return [weak = weak_from_this(), &app](std::uint64_t key) {
    if (const auto self = weak.lock()) {
      self->activated(app, key);
    }
  };
}

void MenuStore::activated(App& app, std::uint64_t key) {
  std::unique_lock lock(mutex_);
  const auto found = nodes_.find(key);
  // The strong pointer keeps the node alive past the unlock below, even if the page drops it
  // meanwhile.
  const std::shared_ptr<MenuNode> node = found != nodes_.end() ? found->second.lock() : nullptr;
  if (node == nullptr) {
    return;  // let go of by its page while its menu was open
  }
  if (node->type == Type::kCheck) {
    node->checked = !node->checked;
    show_attached(lock);
  }
  // Emitting without the lock lets whatever the event sets off use the store without a deadlock.
  // `webview` and `id` are const, so reading them here needs no lock.
  lock.unlock();
  app.events().emit_to(EventTarget::window(node->webview), "shell://menu-event", node->id);
}

}  // namespace larkmoor
