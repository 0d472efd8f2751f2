// Closing a window and quitting as a browser does: the page is asked first, through the engine's close
// request, which runs its `beforeunload`; when that asks its user, the shell's dialog puts the question (the
// window brought forward first, so that it is seen). A quit, or the close of the last window, while
// downloads are running first asks whether to cancel them. Only once everything asked has let it does the
// window close, or the application end, exactly as they always have.
//
// A page's own window.close() is no request of the user's and still does nothing. A page whose web process
// no longer answers cannot keep its window: a second request closes it.
//
// Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace larkmoor::platform::gtk {

class Closing {
 public:
  struct Hooks {
    std::function<std::size_t()> running_downloads;
    std::function<std::vector<GtkWindow*>()> windows;  // the open windows, in creation order
  };

  explicit Closing(Hooks hooks);

  // Takes over the close requests of `window`, which shows `view` (its title bar's button, the window
  // manager's, gtk_window_close): connect it before any other "delete-event" handler, which then sees only
  // the requests that were let through.
  void watch(GtkWindow* window, WebKitWebView* view);

  // Asks about the downloads and every window's page in turn, then calls `quit`. While one quit is being
  // asked about, another is not asked again.
  void request_quit(std::function<void()> quit);

  struct Shared;  // what the answers, which may come after this object has gone, find again

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace larkmoor::platform::gtk
