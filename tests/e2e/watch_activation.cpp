// Prints every request to activate a window that a client sends to the window manager (_NET_ACTIVE_WINDOW
// client messages to the root window), one line each: "<window> <source> <timestamp>". Prints "watching" and
// the X server's time once it listens, then runs until killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("no display\n", stderr);
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  const Atom active_window = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  // Such messages go to the root with the substructure masks; a client that selects SubstructureNotify
  // receives them beside the window manager.
  XSelectInput(display, root, SubstructureNotifyMask);
  // The server's time now, read from the notice of a property change on a window of our own.
  const Window clock = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, clock, PropertyChangeMask);
  XChangeProperty(display, clock, XA_WM_NAME, XA_STRING, 8, PropModeReplace, nullptr, 0);
  XEvent notice;
  XWindowEvent(display, clock, PropertyChangeMask, &notice);
  std::printf("watching %lu\n", notice.xproperty.time);
  std::fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == ClientMessage && event.xclient.message_type == active_window) {
      std::printf("%lu %ld %ld\n", event.xclient.window, event.xclient.data.l[0], event.xclient.data.l[1]);
      std::fflush(stdout);
    }
  }
}
