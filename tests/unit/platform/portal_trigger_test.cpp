/*
 * Checks how a hot key is written as a portal trigger and how a shortcut is built around it.
 * Modifiers come out as CTRL, ALT, SHIFT, LOGO, whichever are set, followed by the letter in lower
 * case. A key without a trigger has no shortcut either.
 */
#include "platform/portal_trigger.hpp"

#include <gtest/gtest.h>

namespace larkmoor::platform {
namespace {

struct Case {
  HotKey key;
  std::optional<std::string> trigger;
};

TEST(PortalTrigger, ModifiersInOrderThenTheLetter) {
  // The code must be "Key" and exactly one capital letter, which is why "Keyk" and "KeyKK" are
  // refused.
  const Case cases[] = {
      {{.super = true, .code = "KeyK"}, "LOGO+k"},
      {{.control = true, .shift = true, .code = "KeyA"}, "CTRL+SHIFT+a"},
      {{.super = true, .control = true, .shift = true, .alt = true, .code = "KeyZ"}, "CTRL+ALT+SHIFT+LOGO+z"},
      {{.code = "KeyQ"}, "q"},
      // Only letter keys have a name here; anything else is refused rather than guessed.
      {{.super = true, .code = "Digit1"}, std::nullopt},
      {{.super = true, .code = "Keyk"}, std::nullopt},
      {{.super = true, .code = "KeyKK"}, std::nullopt},
      {{.super = true, .code = ""}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.trigger, portal_trigger(c.key)) << c.key.code;
  }
}

TEST(PortalTrigger, AKeyIsNamedForWhatItDoesWhereItSays) {
  EXPECT_EQ((PortalShortcut{"palette", "Open it", "LOGO+k"}),
            portal_shortcut({.super = true, .code = "KeyK", .id = "palette", .description = "Open it"}));
  // With neither id nor description given, the trigger stands in for both.
  EXPECT_EQ((PortalShortcut{"CTRL+k", "CTRL+k", "CTRL+k"}),
            portal_shortcut({.control = true, .code = "KeyK"}));
  EXPECT_EQ(std::nullopt, portal_shortcut({.super = true, .code = "Space"}));
}

}  // namespace
}  // namespace larkmoor::platform
