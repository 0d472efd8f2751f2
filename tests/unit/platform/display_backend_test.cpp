#include "platform/display_backend.hpp"

#include <gtest/gtest.h>

namespace larkmoor::platform {
namespace {

struct Case {
  const char* name;
  DisplaySession session;
  bool portal;  // what the portal would answer, if asked
  DisplayBackend expected;
  bool portal_asked;
};

TEST(DisplayBackend, FollowsTheUserThenThePortal) {
  const Case cases[] = {
      // The user's GDK_BACKEND wins over everything, and the bus is not asked.
      {"user, wayland, portal", {true, true, true}, true, DisplayBackend::kUserChoice, false},
      {"user, x11 only", {true, false, true}, false, DisplayBackend::kUserChoice, false},
      {"user, nothing", {true, false, false}, true, DisplayBackend::kUserChoice, false},
      // A Wayland session whose portal binds shortcuts: native Wayland, with or without XWayland.
      {"wayland and xwayland, portal", {false, true, true}, true, DisplayBackend::kWaylandFirst, true},
      {"wayland only, portal", {false, true, false}, true, DisplayBackend::kWaylandFirst, true},
      // Without the portal, XWayland as before (and where there is no XWayland, GDK falls back by itself).
      {"wayland and xwayland, no portal", {false, true, true}, false, DisplayBackend::kX11First, true},
      {"wayland only, no portal", {false, true, false}, false, DisplayBackend::kX11First, true},
      // No Wayland compositor: a portal changes nothing, so it is not asked.
      {"x11 only, portal", {false, false, true}, true, DisplayBackend::kX11First, false},
      {"x11 only, no portal", {false, false, true}, false, DisplayBackend::kX11First, false},
      {"nothing", {false, false, false}, true, DisplayBackend::kX11First, false},
  };
  for (const Case& c : cases) {
    bool asked = false;
    const DisplayBackend chosen = choose_display_backend(c.session, [&] {
      asked = true;
      return c.portal;
    });
    EXPECT_EQ(c.expected, chosen) << c.name;
    EXPECT_EQ(c.portal_asked, asked) << c.name;
  }
}

}  // namespace
}  // namespace larkmoor::platform
