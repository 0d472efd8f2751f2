#include "platform/gtk/hot_keys.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <array>
#include <memory>

#include "platform/gtk/portal_shortcuts.hpp"

namespace larkmoor::platform::gtk {
namespace {

// X keycodes of the evdev key positions (evdev code + 8), which name physical keys whatever the layout.
int keycode_of(std::string_view code) {
  constexpr std::array<int, 26> kLetters = {38, 56, 54, 40, 26, 41, 42, 43, 31, 44, 45, 46, 58,
                                            57, 32, 33, 24, 27, 39, 28, 30, 55, 25, 53, 29, 52};
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
    return kLetters[static_cast<std::size_t>(code[3] - 'A')];
  }
  return 0;
}

struct Grab {
  int keycode;
  unsigned int modifiers;
  std::function<void(KeyState)> handler;
  bool down = false;  // between the press that matched and the key's release
};

constexpr unsigned int kRelevantModifiers = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// One physical press gives one kPressed and one kReleased. With detectable auto-repeat a held key sends
// further presses and no releases in between: those are swallowed. The release is the key's, whatever
// modifiers are still down then (Super may have been let go first); the grab, active since the press,
// delivers it here.
GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data) {
  const auto* event = static_cast<XEvent*>(native);
  auto* grab = static_cast<Grab*>(data);
  if ((event->type != KeyPress && event->type != KeyRelease) ||
      static_cast<int>(event->xkey.keycode) != grab->keycode) {
    return GDK_FILTER_CONTINUE;
  }
  if (event->type == KeyRelease) {
    if (!grab->down) {
      return GDK_FILTER_CONTINUE;
    }
    grab->down = false;
    grab->handler(KeyState::kReleased);
    return GDK_FILTER_REMOVE;
  }
  if ((event->xkey.state & kRelevantModifiers) != grab->modifiers) {
    return GDK_FILTER_CONTINUE;
  }
  if (!grab->down) {
    grab->down = true;
    grab->handler(KeyState::kPressed);
  }
  return GDK_FILTER_REMOVE;
}

}  // namespace

Result<> grab_hot_key(const HotKey& key, std::function<void(KeyState)> handler,
                      const std::function<bool()>& portal_offers_shortcuts) {
  GdkDisplay* display = gdk_display_get_default();
  if (display != nullptr && !GDK_IS_X11_DISPLAY(display) && portal_offers_shortcuts()) {
    return bind_portal_shortcut(key, std::move(handler));
  }
  if (display == nullptr) {
    return fail(ErrorCode::kUnavailable, "system-wide shortcuts need a display");
  }
  if (!GDK_IS_X11_DISPLAY(display)) {
    // Native Wayland without the portal: the user named the backend, or there is no XWayland. The shell
    // runs all the same, without the one thing such a session cannot give it.
    g_message(
        "\"%s\" does nothing on this Wayland display: the desktop offers no shortcut portal "
        "(org.freedesktop.portal.GlobalShortcuts); through XWayland (GDK_BACKEND=x11) it works",
        key.description.empty() ? key.code.c_str() : key.description.c_str());
    return {};
  }
  const int keycode = keycode_of(key.code);
  if (keycode == 0) {
    return fail(ErrorCode::kInvalidArgument, "no physical key named " + key.code);
  }
  unsigned int modifiers = 0;
  modifiers |= key.super ? Mod4Mask : 0U;
  modifiers |= key.control ? ControlMask : 0U;
  modifiers |= key.shift ? ShiftMask : 0U;
  modifiers |= key.alt ? Mod1Mask : 0U;

  Display* x_display = GDK_DISPLAY_XDISPLAY(display);
  const Window root = DefaultRootWindow(x_display);
  constexpr std::array<unsigned int, 4> kLockVariants = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
  gdk_x11_display_error_trap_push(display);
  for (unsigned int variant : kLockVariants) {
    XGrabKey(x_display, keycode, modifiers | variant, root, False, GrabModeAsync, GrabModeAsync);
  }
  XSync(x_display, False);
  if (gdk_x11_display_error_trap_pop(display) != 0) {
    gdk_x11_display_error_trap_push(display);
    for (unsigned int variant : kLockVariants) {
      XUngrabKey(x_display, keycode, modifiers | variant, root);
    }
    gdk_x11_display_error_trap_pop_ignored(display);
    return fail(ErrorCode::kUnavailable, "the key combination is already registered by another application");
  }
  Bool supported = False;
  XkbSetDetectableAutoRepeat(x_display, True, &supported);
  // The grab lives as long as the process, like the filter that reads it.
  auto grab = std::make_unique<Grab>(Grab{keycode, modifiers, std::move(handler)});
  gdk_window_add_filter(gdk_get_default_root_window(), filter, grab.release());
  return {};
}

}  // namespace larkmoor::platform::gtk
