// Page-made menus: accelerator texts, and the store's rules for what a menu may hold and how it is shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugins/core/accelerator.hpp"
#include "plugins/core/menu_store.hpp"

namespace larkmoor {
namespace {

using platform::MenuShortcut;
using platform::PageMenuEntry;
using Type = MenuNode::Type;

// Names match in any letter case, and aliases such as Alt and Option set the same flag. CmdOrCtrl
// sets command while Ctrl sets control, so the two stay distinct. Keys come out under canonical
// names: "k" style letters as KeyK, 1 as Digit1, Up as ArrowUp and a comma as Comma.
TEST(Accelerator, ModifiersAndOneKey) {
  const std::pair<const char*, MenuShortcut> cases[] = {
      {"CmdOrCtrl+Shift+K", {.command = true, .shift = true, .key = "KeyK"}},
      {"commandorcontrol+q", {.command = true, .key = "KeyQ"}},
      {"Ctrl+Alt+Delete", {.option = true, .control = true, .key = "Delete"}},
      {"Super+1", {.super = true, .key = "Digit1"}},
      {"Option+F12", {.option = true, .key = "F12"}},
      {"Shift+Up", {.shift = true, .key = "ArrowUp"}},
      {"Ctrl+,", {.control = true, .key = "Comma"}},
      {"Enter", {.key = "Enter"}},
  };
  for (const auto& [text, expected] : cases) {
    const auto parsed = parse_accelerator(text);
    ASSERT_TRUE(parsed.has_value()) << text << ": " << parsed.error();
    EXPECT_EQ(*parsed, expected) << text;
  }
  // The key must be present, single and last: "Ctrl+Shift" has none, and "K+Ctrl" puts a key where
  // a modifier belongs. F0 and F25 lie outside the accepted function keys.
  for (const char* bad :
       {"", "Ctrl+", "+", "Ctrl++", "Hyper+K", "Ctrl+KK", "F0", "F25", "Ctrl+Shift", "K+Ctrl"}) {
    EXPECT_FALSE(parse_accelerator(bad).has_value()) << bad;
  }
  EXPECT_EQ(parse_accelerator("Hyper+K").error(),
            "\"Hyper\" is not a modifier (CmdOrCtrl, Ctrl, Alt, Shift, Super)");
}

// A new store is made for each test, so nodes and attached menus do not carry over from one test
// to the next.
class Menus : public ::testing::Test {
 protected:
  // The text is set straight on the node, outside edit(), which is enough while the node is not
  // yet part of an attached menu.
  std::shared_ptr<MenuNode> node(Type type, std::string text = {}) {
    auto made = store_->make(type, std::nullopt, "main");
    made->text = std::move(text);
    return made;
  }
  std::shared_ptr<MenuStore> store_ = std::make_shared<MenuStore>();
};

TEST_F(Menus, SnapshotsShowKindsStateAndNesting) {
  auto bar = node(Type::kMenu);
  auto file = node(Type::kSubmenu, "&File");
  auto open = node(Type::kItem, "Open");
  auto wrap = node(Type::kCheck, "Wrap");
  wrap->checked = true;
  // A predefined node left without an action stands for a separator, which the snapshot shows as
  // an entry with no action.
  auto line = node(Type::kPredefined);
  open->enabled = false;
  ASSERT_TRUE(store_->insert(*file, {open, line, wrap}, std::nullopt).has_value());
  ASSERT_TRUE(store_->insert(*bar, {file}, std::nullopt).has_value());
  // The snapshot is taken inside read(), which hands back the callback's result. The bar itself is
  // not an entry: the list starts with its items, here the one submenu.
  const auto shown = store_->read([&] { return store_->snapshot(*bar); });
  ASSERT_TRUE(shown.has_value());
  ASSERT_EQ(shown->size(), 1u);
  const PageMenuEntry& submenu = shown->front();
  EXPECT_EQ(submenu.kind, PageMenuEntry::Kind::kSubmenu);
  EXPECT_EQ(submenu.text, "&File");
  ASSERT_EQ(submenu.items.size(), 3u);
  // The key carries over from node to entry, so a shown entry can be matched to the node it came
  // from.
  EXPECT_EQ(submenu.items[0].key, open->key);
  EXPECT_FALSE(submenu.items[0].enabled);
  EXPECT_EQ(submenu.items[1].kind, PageMenuEntry::Kind::kPredefined);
  EXPECT_FALSE(submenu.items[1].action.has_value()) << "a separator";
  EXPECT_EQ(submenu.items[2].kind, PageMenuEntry::Kind::kCheck);
  EXPECT_TRUE(submenu.items[2].checked);
}

TEST_F(Menus, InsertKeepsOrderAndRefusesWhatCannotBeShown) {
  auto menu = node(Type::kMenu);
  auto a = node(Type::kItem, "a");
  auto b = node(Type::kItem, "b");
  auto c = node(Type::kItem, "c");
  ASSERT_TRUE(store_->insert(*menu, {a, c}, std::nullopt).has_value());
  // Without a position the items are appended; with one they go in front of the item now there, so
  // b at 1 turns a, c into a, b, c.
  ASSERT_TRUE(store_->insert(*menu, {b}, 1).has_value());
  EXPECT_EQ(menu->items, (std::vector<std::shared_ptr<MenuNode>>{a, b, c}));
  EXPECT_EQ(store_->insert(*menu, {a}, 4).error(), "position 4 is past the end of a menu of 3 items");
  EXPECT_EQ(store_->insert(*a, {b}, std::nullopt).error(), "a MenuItem holds no items");
  EXPECT_EQ(store_->insert(*menu, {node(Type::kMenu)}, std::nullopt).error(),
            "a Menu cannot be an item; a Submenu can");

  auto outer = node(Type::kSubmenu, "outer");
  auto inner = node(Type::kSubmenu, "inner");
  ASSERT_TRUE(store_->insert(*outer, {inner}, std::nullopt).has_value());
  EXPECT_EQ(store_->insert(*outer, {outer}, std::nullopt).error(), "a submenu cannot hold itself");
  // The loop here is indirect: outer already holds inner, so adding outer to inner would make a
  // menu without end. The check must therefore look through the whole subtree being added, not
  // just compare the two nodes.
  EXPECT_EQ(store_->insert(*inner, {outer}, std::nullopt).error(), "a submenu cannot hold itself");
  EXPECT_EQ(inner->items.size(), 0u) << "nothing changes on refusal";
}

TEST_F(Menus, SharedSubmenusCountWhereverTheyAppear) {
  // Each level holds the one below twice: 2^13 entries from 13 nodes, past the limit, refused at once.
  auto level = node(Type::kSubmenu, "leaf");
  ASSERT_TRUE(store_->insert(*level, {node(Type::kItem, "x")}, std::nullopt).has_value());
  bool refused = false;
  // If a level shows n entries, the one above shows 2 x (n + 1), since each copy adds its own row:
  // 1, 4, 10, 22 and so on. At most 14 submenus are nested here, so it is the entry limit that
  // refuses, not the depth.
  for (int depth = 0; depth < 13 && !refused; ++depth) {
    auto above = node(Type::kSubmenu, "level");
    const auto inserted = store_->insert(*above, {level, level}, std::nullopt);
    refused = !inserted.has_value();
    if (refused) {
      EXPECT_EQ(inserted.error(), "a menu shows at most 4096 entries and 16 levels of submenus");
      EXPECT_TRUE(above->items.empty());
    }
    level = above;
  }
  EXPECT_TRUE(refused);

  // Depth alone: a chain of submenus one level too deep.
  auto chain = node(Type::kSubmenu, "0");
  std::string error;
  // The chain grows from the bottom, so each step puts the whole existing chain under a new, empty
  // submenu. The error text doubles as the stop flag, and the loop bound leaves room to go past
  // the limit before giving up.
  for (std::size_t depth = 1; depth <= kMaxMenuDepth + 1 && error.empty(); ++depth) {
    auto above = node(Type::kSubmenu, std::to_string(depth));
    const auto inserted = store_->insert(*above, {chain}, std::nullopt);
    error = inserted ? "" : inserted.error();
    chain = above;
  }
  EXPECT_FALSE(error.empty());

  // The same chain built from the top, one level below the last: held to the limit too, though the menu a
  // level is added to is only ever one level deep itself.
  auto top = node(Type::kMenu, "top");
  auto bottom = top;
  std::size_t levels = 0;
  // Ends at the first refusal; the assertion after each success stops it should the limit fail to
  // hold. Here the added submenu is a single level, so insert has to take in the depth of the
  // menus above it.
  for (;;) {
    auto below = node(Type::kSubmenu, std::to_string(levels));
    const auto inserted = store_->insert(*bottom, {below}, std::nullopt);
    if (!inserted) {
      EXPECT_EQ(inserted.error(), "a menu shows at most 4096 entries and 16 levels of submenus");
      EXPECT_TRUE(bottom->items.empty()) << "nothing changes on refusal";
      break;
    }
    bottom = below;
    ASSERT_LE(++levels, kMaxMenuDepth) << "a chain deeper than the limit was built";
  }
  // The top menu does not count as a level: exactly kMaxMenuDepth submenus fit below it, and a
  // menu at that limit can still be shown.
  EXPECT_EQ(levels, kMaxMenuDepth);
  EXPECT_TRUE(store_->read([&] { return store_->snapshot(*top).has_value(); }));
}

TEST_F(Menus, AttachedMenusAreShownAgainAfterEachChangeAndAGrowthPastTheLimitsIsRefused) {
  auto menu = node(Type::kMenu);
  auto item = node(Type::kItem, "one");
  ASSERT_TRUE(store_->insert(*menu, {item}, std::nullopt).has_value());
  std::vector<std::vector<PageMenuEntry>> shown;
  // Passed for both of attach's callbacks, so a showing through either one is recorded. It holds
  // shown by reference, which must outlive the attachment.
  const auto record = [&shown](std::vector<PageMenuEntry> entries) { shown.push_back(std::move(entries)); };
  ASSERT_TRUE(store_->attach("bar", menu, record, record).has_value());
  ASSERT_EQ(shown.size(), 1u);
  // Attaching showed the menu once. A change made through edit() shows it again, and the new
  // snapshot carries the new text.
  store_->edit([&] {
    item->text = "uno";
    return true;
  });
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown.back().front().text, "uno");

  // A submenu that fits alone but not inside the attached menu.
  auto big = node(Type::kSubmenu, "big");
  std::vector<std::shared_ptr<MenuNode>> many;
  // Makes kMaxMenuEntries - 1 items. With the limit of 4096, big holds 4095 and fits alone; inside
  // menu the total is 4095 plus big's own row plus "one", which is 4097.
  for (std::size_t i = 0; i + 1 < kMaxMenuEntries; ++i) {
    many.push_back(node(Type::kItem, "x"));
  }
  ASSERT_TRUE(store_->insert(*big, many, std::nullopt).has_value());
  // Counted after big is filled, so that the checks below see only what the refused insert and the
  // edit after detaching do.
  const std::size_t before = shown.size();
  EXPECT_FALSE(store_->insert(*menu, {big}, std::nullopt).has_value());
  EXPECT_EQ(menu->items.size(), 1u);
  EXPECT_EQ(shown.size(), before) << "a refused change shows nothing";

  // Detaching goes by the name given to attach. The menu and its item live on and can still be
  // edited, but nothing is shown any more.
  store_->detach("bar");
  store_->edit([&] {
    item->text = "one";
    return true;
  });
  EXPECT_EQ(shown.size(), before);
}

}  // namespace
}  // namespace larkmoor
