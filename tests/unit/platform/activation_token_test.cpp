/*
 * Runs a table of launch tokens through activation_token_for and compares each answer with the
 * expected one. Wayland tries the activation token first and then the startup id, while X11 takes
 * the startup id or nothing. A token that is empty, too long, or holds a space, control byte or
 * non-ASCII byte counts as absent.
 */
#include "platform/activation_token.hpp"

#include <gtest/gtest.h>

namespace larkmoor::platform {
namespace {

struct Case {
  const char* name;
  bool wayland;
  // Filled by position: the activation token first, then the startup id.
  LaunchTokens tokens;
  // std::nullopt means that neither token may be used, which differs from an empty string.
  std::optional<std::string> expected;
};

TEST(ActivationToken, WaylandPrefersItsOwnTokenX11OnlyKnowsStartupIds) {
  const Case cases[] = {
      {"wayland, both", true, {"xdg-token", "gnome-shell-1_TIME7"}, "xdg-token"},
      {"wayland, startup id only", true, {std::nullopt, "gnome-shell-1_TIME7"}, "gnome-shell-1_TIME7"},
      {"x11, both", false, {"xdg-token", "gnome-shell-1_TIME7"}, "gnome-shell-1_TIME7"},
      {"x11, activation token only", false, {"xdg-token", std::nullopt}, std::nullopt},
      {"nothing", true, {}, std::nullopt},
      // A token that no display server gave out falls back to the other one, or to none.
      {"wayland, empty token", true, {"", "id_TIME1"}, "id_TIME1"},
      {"wayland, token with a space", true, {"a b", std::nullopt}, std::nullopt},
      {"wayland, token with a newline", true, {"a\nb", std::nullopt}, std::nullopt},
      {"x11, startup id with a control byte", false, {std::nullopt, std::string("id\x01")}, std::nullopt},
      {"wayland, token of the longest size",
       true,
       {std::string(kMaxActivationToken, 'a'), std::nullopt},
       std::string(kMaxActivationToken, 'a')},
      {"wayland, token one byte too long", true, {std::string(kMaxActivationToken + 1, 'a'), "id"}, "id"},
      {"wayland, token with a byte above ASCII", true, {"t\xc3\xa9", std::nullopt}, std::nullopt},
  };
  for (const Case& c : cases) {
    // EXPECT_EQ doesn't stop the loop, so one run reports every failing row by its name.
    EXPECT_EQ(c.expected, activation_token_for(c.wayland, c.tokens)) << c.name;
  }
}

}  // namespace
}  // namespace larkmoor::platform
