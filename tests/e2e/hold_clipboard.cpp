// Owns the desktop's clipboard with one text, as the application the user last copied from would, so that a
// test can see which pages may read it. Prints "holding" once it owns the clipboard, then hands the text to
// whoever asks until it is terminated.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: hold_clipboard TEXT\n", stderr);
    return 2;
  }
  const char* text = argv[1];
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("no display\n", stderr);
    return 1;
  }
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text, -1);
  std::puts("holding");
  std::fflush(stdout);
  g_unix_signal_add(
      SIGTERM,
      +[](gpointer) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  gtk_main();
  return 0;
}
