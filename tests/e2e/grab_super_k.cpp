// Holds the Super+K combination the way another application would (a passive grab on the root window), so
// that a test can see the shell refuse to start without its shortcut. Prints "grabbed" once it holds it,
// then waits to be killed.
#include <X11/Xlib.h>

#include <unistd.h>
#include <array>
#include <cstdio>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("no display\n", stderr);
    return 1;
  }
  constexpr int kKeycodeOfK = 45;  // the evdev position of K
  constexpr std::array<unsigned int, 4> kLockVariants = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
  for (unsigned int variant : kLockVariants) {
    XGrabKey(display, kKeycodeOfK, Mod4Mask | variant, DefaultRootWindow(display), False, GrabModeAsync,
             GrabModeAsync);
  }
  XSync(display, False);
  std::puts("grabbed");
  std::fflush(stdout);
  pause();
  return 0;
}
