#include "platform/gtk/closing.hpp"

#include <utility>

#include "base/translation.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/user_prompt.hpp"

namespace larkmoor::platform::gtk {
namespace {

constexpr const char* kPageKey = "larkmoor-page-close";
constexpr const char* kWindowKey = "larkmoor-window-close";

using Answer = std::function<void(bool allowed)>;

// A reference that does not keep its object alive, for answers that may come after it has gone.
class WeakRef {
 public:
  explicit WeakRef(gpointer object) { g_weak_ref_init(&ref_, object); }
  ~WeakRef() { g_weak_ref_clear(&ref_); }
  WeakRef(const WeakRef&) = delete;
  WeakRef& operator=(const WeakRef&) = delete;

  template <typename T>
  [[nodiscard]] GObjectPtr<T> get() const {
    return GObjectPtr<T>(static_cast<T*>(g_weak_ref_get(&ref_)));
  }

 private:
  mutable GWeakRef ref_{};
};
using SharedWeakRef = std::shared_ptr<const WeakRef>;

SharedWeakRef weak(gpointer object) {
  return std::make_shared<const WeakRef>(object);
}

// What a view's page has been asked: the answers that wait for the engine's word.
struct PageClose {
  GtkWindow* window;  // the view's, which outlives it
  std::vector<Answer> waiting;

  void answer(bool allowed) {
    std::vector<Answer> answers = std::exchange(waiting, {});
    for (Answer& each : answers) {
      each(allowed);
    }
  }
};

PageClose* page_of(WebKitWebView* view) {
  return static_cast<PageClose*>(g_object_get_data(G_OBJECT(view), kPageKey));
}

// The engine runs the page's `beforeunload` and emits "close" when it lets the page go (at once when there
// is no handler, or no web process); when its user chose to stay, the shell's dialog tells.
void ask_page(WebKitWebView* view, Answer answer) {
  PageClose* page = page_of(view);
  if (page == nullptr) {
    answer(true);
    return;
  }
  const bool asked_already = !page->waiting.empty();
  page->waiting.push_back(std::move(answer));
  if (!asked_already) {
    webkit_web_view_try_close(view);  // may answer before it returns: `page` is not touched after it
  } else if (webkit_web_view_get_is_web_process_responsive(view) == FALSE) {
    page->answer(true);  // a page that hangs cannot keep its window
  }
}

UserPrompt leave_page_prompt() {
  return UserPrompt{tr("Leave page"), tr("Leave this page?"), tr("Changes you made may not be saved."),
                    tr("Leave"), tr("Stay")};
}

UserPrompt downloads_prompt(std::size_t running) {
  return UserPrompt{tr("Downloads in progress"),
                    tr_plural("A download is in progress. Quit anyway?",
                              "Downloads are in progress. Quit anyway?", running),
                    tr_plural("Quitting cancels the download.", "Quitting cancels the downloads.", running),
                    tr("Quit"), tr("Cancel")};
}

void bring_forward(GtkWindow* window) {
  if (window != nullptr) {
    gtk_window_present(window);  // shows it, unminimised
  }
}

// Every `beforeunload` question the engine would ask, for a close or a navigation, in a dialog of the
// shell's: a refusal is then known, and ends the close requests that waited for the page.
gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data) {
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    return FALSE;  // the engine's own
  }
  auto* page = static_cast<PageClose*>(data);
  bring_forward(page->window);
  webkit_script_dialog_ref(dialog);
  ask_in_dialog(page->window, leave_page_prompt(), [dialog, view_ref = weak(view)](PromptAnswer answer) {
    const bool leave = answer == PromptAnswer::kAllow;
    webkit_script_dialog_confirm_set_confirmed(dialog, leave ? TRUE : FALSE);
    webkit_script_dialog_close(dialog);
    webkit_script_dialog_unref(dialog);
    const auto view_now = view_ref->get<WebKitWebView>();
    if (PageClose* asked = view_now ? page_of(view_now.get()) : nullptr; asked != nullptr && !leave) {
      asked->answer(false);
    }
  });
  return TRUE;
}

void on_close(WebKitWebView*, gpointer data) {
  // Without a request waiting this is the page's own window.close(), which closes nothing.
  static_cast<PageClose*>(data)->answer(true);
}

struct WindowClose {
  std::weak_ptr<Closing::Shared> shared;
  WebKitWebView* view;
  bool let_go = false;        // everything asked let it: the next request closes the window
  bool asking_about = false;  // the downloads question is up
};

WindowClose* window_close_of(GtkWindow* window) {
  return static_cast<WindowClose*>(g_object_get_data(G_OBJECT(window), kWindowKey));
}

}  // namespace

struct Closing::Shared {
  Hooks hooks;
  bool quitting = false;    // a quit is being asked about
  SharedWeakRef quit_asks;  // the page that the quit asks now; once it has gone, a quit may be asked again

  // Whether to go on although downloads would be cancelled: `answer` at once when none runs.
  void confirm_downloads(GtkWindow* parent, Answer answer) const {
    const std::size_t running = hooks.running_downloads ? hooks.running_downloads() : 0;
    if (running == 0) {
      answer(true);
      return;
    }
    bring_forward(parent);
    ask_in_dialog(parent, downloads_prompt(running), [answer = std::move(answer)](PromptAnswer given) {
      answer(given == PromptAnswer::kAllow);
    });
  }

  void close_window(GtkWindow* window, WindowClose& close) const {
    if (close.asking_about) {
      return;  // its question is up
    }
    auto go_on = [window_ref = weak(window)](bool confirmed) {
      const auto window_now = window_ref->get<GtkWindow>();
      WindowClose* asked = window_now ? window_close_of(window_now.get()) : nullptr;
      if (asked == nullptr) {
        return;
      }
      asked->asking_about = false;
      if (!confirmed) {
        return;
      }
      ask_page(asked->view, [window_ref](bool allowed) {
        const auto let = window_ref->get<GtkWindow>();
        WindowClose* closing = let ? window_close_of(let.get()) : nullptr;
        if (closing != nullptr && allowed) {
          closing->let_go = true;
          gtk_window_close(let.get());
        }
      });
    };
    // Closing the last window ends the application, and with it its downloads.
    if (hooks.windows().size() <= 1) {
      close.asking_about = true;
      confirm_downloads(window, std::move(go_on));
    } else {
      go_on(true);
    }
  }

  // Asks the pages of `windows` from `next` on, one after another, and quits once all have let it.
  static void ask_pages(const std::weak_ptr<Shared>& weak_shared, std::vector<SharedWeakRef> windows,
                        std::size_t next, std::function<void()> quit) {
    const auto shared = weak_shared.lock();
    if (!shared) {
      return;
    }
    for (; next < windows.size(); ++next) {
      const auto window = windows[next]->get<GtkWindow>();
      if (const WindowClose* close = window ? window_close_of(window.get()) : nullptr) {
        shared->quit_asks = weak(close->view);
        ask_page(close->view, [weak_shared, windows, next, quit](bool allowed) mutable {
          if (allowed) {
            ask_pages(weak_shared, std::move(windows), next + 1, std::move(quit));
          } else if (const auto still = weak_shared.lock()) {
            still->quitting = false;
          }
        });
        return;
      }
    }
    shared->quitting = false;
    quit();
  }
};

Closing::Closing(Hooks hooks) : shared_(std::make_shared<Shared>(Shared{std::move(hooks), false, nullptr})) {}

void Closing::watch(GtkWindow* window, WebKitWebView* view) {
  g_object_set_data_full(G_OBJECT(view), kPageKey,
                         std::make_unique<PageClose>(PageClose{window, {}}).release(),
                         [](gpointer data) { std::unique_ptr<PageClose>(static_cast<PageClose*>(data)); });
  PageClose* page = page_of(view);
  g_signal_connect(view, "close", G_CALLBACK(on_close), page);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), page);

  g_object_set_data_full(
      G_OBJECT(window), kWindowKey, std::make_unique<WindowClose>(WindowClose{shared_, view}).release(),
      [](gpointer data) { std::unique_ptr<WindowClose>(static_cast<WindowClose*>(data)); });
  g_signal_connect(window, "delete-event",
                   G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer data) -> gboolean {
                     auto* close = static_cast<WindowClose*>(data);
                     const auto shared = close->shared.lock();
                     if (close->let_go || !shared) {
                       return FALSE;  // on to the window's other handlers, and closed
                     }
                     shared->close_window(GTK_WINDOW(widget), *close);
                     return TRUE;
                   }),
                   window_close_of(window));
}

void Closing::request_quit(std::function<void()> quit) {
  // Still being asked: about the downloads (no page yet), or by a page that is still there.
  if (shared_->quitting && (!shared_->quit_asks || shared_->quit_asks->get<GObject>())) {
    return;
  }
  shared_->quitting = true;
  shared_->quit_asks = nullptr;
  std::vector<SharedWeakRef> windows;
  for (GtkWindow* window : shared_->hooks.windows()) {
    windows.push_back(weak(window));
  }
  GtkWindow* parent = windows.empty() ? nullptr : shared_->hooks.windows().front();
  shared_->confirm_downloads(parent,
                             [weak_shared = std::weak_ptr<Shared>(shared_), windows = std::move(windows),
                              quit = std::move(quit)](bool confirmed) mutable {
                               if (confirmed) {
                                 Shared::ask_pages(weak_shared, std::move(windows), 0, std::move(quit));
                               } else if (const auto shared = weak_shared.lock()) {
                                 shared->quitting = false;
                               }
                             });
}

}  // namespace larkmoor::platform::gtk
