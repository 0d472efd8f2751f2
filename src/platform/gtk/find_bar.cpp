/*
 * Builds a search bar above a web view and ties it to the engine's find controller. Text from the
 * entry goes to the controller, which answers later through signals that update the match count
 * and the entry's error style. The bar owns the state that every handler looks up through it,
 * while the view holds only a plain pointer to the bar, by which it is opened. Either of the two
 * may go first: a weak pointer and the state's destructor undo the link from each side.
 */
#include "platform/gtk/find_bar.hpp"

#include <memory>
#include <string>

#include "base/translation.hpp"
#include "platform/gtk/gobject_ptr.hpp"

namespace larkmoor::platform::gtk {
namespace {

// On the view: its bar widget (not owned). On the bar: the bar's state (owned).
constexpr const char* kBarKey = "larkmoor-find-bar";

// Counting and highlighting stop there: a page with more matches than this is told as "more than".
constexpr guint kMaxMatches = 1000;
// Wrapping makes the step after the last match go to the first one, and the step before the first
// go to the last.
constexpr guint32 kOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

enum class Direction { kNext, kPrevious };

// Lives on the heap until the bar is finalised. GObject keeps the address of `view` to clear it,
// so the state must not move or be copied.
struct FindBar {
  GtkSearchBar* bar = nullptr;
  GtkEntry* entry = nullptr;
  GtkLabel* count = nullptr;
  WebKitWebView* view = nullptr;  // cleared by GObject when the view goes before the bar

  FindBar() = default;
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;
  // With the view still alive, its key must go, or open_find_bar would use a freed bar. The weak
  // pointer must go too, or GObject would later write null into this freed memory.
  ~FindBar() {
    if (view != nullptr) {
      g_object_set_data(G_OBJECT(view), kBarKey, nullptr);
      g_object_remove_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view));
    }
  }
};

// `bar` must be a bar that add_find_bar has given its state: there is no check for null here.
FindBar& state_of(gpointer bar) {
  return *static_cast<FindBar*>(g_object_get_data(G_OBJECT(bar), kBarKey));
}

// Null once the view has gone, which callers check before they search.
WebKitFindController* controller_of(const FindBar& state) {
  return state.view != nullptr ? webkit_web_view_get_find_controller(state.view) : nullptr;
}

std::string count_text(guint matches) {
  if (matches == 0) {
    return tr("No matches");
  }
  // The engine says G_MAXUINT for a count past the limit.
  const bool past_limit = matches > kMaxMatches;
  // The plural form follows the number shown, not the raw count: 1 gives "1 match", 1000 gives
  // "1000 matches", and G_MAXUINT becomes 1000, giving "More than 1000 matches".
  const guint shown = past_limit ? kMaxMatches : matches;
  const char* format = past_limit ? tr_plural("More than %u match", "More than %u matches", shown)
                                  : tr_plural("%u match", "%u matches", shown);
  const GCharPtr text(g_strdup_printf(format, shown));
  return text.get();
}

// An empty text with `found` true is the neutral state: no count and no error colour.
void show_outcome(FindBar& state, const std::string& text, bool found) {
  gtk_label_set_text(state.count, text.c_str());
  GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(state.entry));
  if (found) {
    gtk_style_context_remove_class(style, GTK_STYLE_CLASS_ERROR);
  } else {
    gtk_style_context_add_class(style, GTK_STYLE_CLASS_ERROR);
  }
}

// Finds the entry's text from the start of the page, or ends the search when there is none.
void find_text(FindBar& state) {
  WebKitFindController* controller = controller_of(state);
  if (controller == nullptr) {
    return;
  }
  const char* text = gtk_entry_get_text(state.entry);
  if (*text == '\0') {
    webkit_find_controller_search_finish(controller);
    show_outcome(state, "", true);
    return;
  }
  // The search selects and highlights but gives no total, so the count is asked for separately,
  // with the same options and limit to match the same text. Both answers arrive in the handlers of
  // connect_engine.
  webkit_find_controller_search(controller, text, kOptions, kMaxMatches);
  webkit_find_controller_count_matches(controller, text, kOptions, kMaxMatches);
}

void step(FindBar& state, Direction direction) {
  WebKitFindController* controller = controller_of(state);
  const char* text = gtk_entry_get_text(state.entry);
  if (controller == nullptr || *text == '\0') {
    return;
  }
  // The entry tells of a change only after a pause in typing: a step right after the last key finds first.
  if (g_strcmp0(webkit_find_controller_get_search_text(controller), text) != 0) {
    find_text(state);
  } else if (direction == Direction::kNext) {
    webkit_find_controller_search_next(controller);
  } else {
    webkit_find_controller_search_previous(controller);
  }
}

gboolean on_entry_key(GtkWidget*, GdkEventKey* event, gpointer bar) {
  if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter &&
      event->keyval != GDK_KEY_ISO_Enter) {
    return GDK_EVENT_PROPAGATE;
  }
  // The mask drops lock keys such as Caps Lock, which would otherwise make a plain Enter look
  // modified. Enter with Ctrl or Alt is left to other handlers.
  const auto held = event->state & static_cast<guint>(gtk_accelerator_get_default_mod_mask());
  if (held == 0 || held == static_cast<guint>(GDK_SHIFT_MASK)) {
    step(state_of(bar), held == 0 ? Direction::kNext : Direction::kPrevious);
    return GDK_EVENT_STOP;
  }
  return GDK_EVENT_PROPAGATE;
}

// Closing empties the entry (GtkSearchBar does), which ends the search; the keyboard goes back to the page.
void on_search_mode(GObject* bar, GParamSpec*, gpointer) {
  FindBar& state = state_of(bar);
  // The property also changes on opening, when the keyboard belongs in the entry.
  if (!gtk_search_bar_get_search_mode(state.bar) && state.view != nullptr) {
    gtk_widget_grab_focus(GTK_WIDGET(state.view));
  }
}

GtkWidget* step_button(const char* icon, const char* name, GtkWidget* bar, Direction direction) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(button, name);
  // The button shows only an icon, so screen readers need the name given here.
  atk_object_set_name(gtk_widget_get_accessible(button), name);
  g_signal_connect_object(
      button, "clicked",
      direction == Direction::kNext
          ? G_CALLBACK(+[](GtkButton*, gpointer data) { step(state_of(data), Direction::kNext); })
          : G_CALLBACK(+[](GtkButton*, gpointer data) { step(state_of(data), Direction::kPrevious); }),
      bar, G_CONNECT_DEFAULT);
  return button;
}

// The controller and the view can outlive the bar. Connecting with the bar as the object drops
// these handlers when it goes, so state_of is not called on a dead bar.
void connect_engine(WebKitWebView* view, GtkWidget* bar) {
  WebKitFindController* controller = webkit_web_view_get_find_controller(view);
  g_signal_connect_object(controller, "counted-matches",
                          G_CALLBACK(+[](WebKitFindController*, guint matches, gpointer data) {
                            show_outcome(state_of(data), count_text(matches), matches > 0);
                          }),
                          bar, G_CONNECT_DEFAULT);
  g_signal_connect_object(controller, "failed-to-find-text",
                          G_CALLBACK(+[](WebKitFindController*, gpointer data) {
                            show_outcome(state_of(data), count_text(0), false);
                          }),
                          bar, G_CONNECT_DEFAULT);
  // A new page has other matches: the count goes, and the search runs again once the page is there.
  g_signal_connect_object(
      view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        FindBar& state = state_of(data);
        if (event == WEBKIT_LOAD_COMMITTED) {
          show_outcome(state, "", true);
        } else if (event == WEBKIT_LOAD_FINISHED && gtk_search_bar_get_search_mode(state.bar)) {
          find_text(state);
        }
      }),
      bar, G_CONNECT_DEFAULT);
}

}  // namespace

void add_find_bar(GtkBox* column, GtkWidget* page, WebKitWebView* view) {
  auto state = std::make_unique<FindBar>();
  GtkWidget* bar = gtk_search_bar_new();
  state->bar = GTK_SEARCH_BAR(bar);
  gtk_search_bar_set_show_close_button(state->bar, TRUE);

  GtkWidget* entry = gtk_search_entry_new();
  state->entry = GTK_ENTRY(entry);
  gtk_entry_set_placeholder_text(state->entry, tr("Find in page"));
  gtk_entry_set_width_chars(state->entry, 30);
  atk_object_set_name(gtk_widget_get_accessible(entry), tr("Find in page"));
  GtkWidget* count = gtk_label_new(nullptr);
  state->count = GTK_LABEL(count);
  gtk_style_context_add_class(gtk_widget_get_style_context(count), GTK_STYLE_CLASS_DIM_LABEL);

  GtkWidget* steps = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(steps), GTK_STYLE_CLASS_LINKED);
  gtk_container_add(GTK_CONTAINER(steps), entry);
  gtk_container_add(GTK_CONTAINER(steps),
                    step_button("go-up-symbolic", tr("Previous match"), bar, Direction::kPrevious));
  gtk_container_add(GTK_CONTAINER(steps),
                    step_button("go-down-symbolic", tr("Next match"), bar, Direction::kNext));
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_container_add(GTK_CONTAINER(row), steps);
  gtk_container_add(GTK_CONTAINER(row), count);
  gtk_container_add(GTK_CONTAINER(bar), row);
  // Lets the search bar handle Escape in the entry and empty it on closing, which on_search_mode
  // and find_text rely on.
  gtk_search_bar_connect_entry(state->bar, state->entry);

  state->view = view;
  // Registers the field's address in the heap object. The release() below hands over ownership
  // without moving it, so the address stays good.
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&state->view));
  g_object_set_data(G_OBJECT(view), kBarKey, bar);
  // Must come before the entry's and the engine's handlers can run, since they all fetch the state
  // from the bar.
  g_object_set_data_full(
      G_OBJECT(bar), kBarKey, state.release(),
      +[](gpointer data) { std::unique_ptr<FindBar>(static_cast<FindBar*>(data)); });

  g_signal_connect_object(entry, "search-changed",
                          G_CALLBACK(+[](GtkSearchEntry*, gpointer data) { find_text(state_of(data)); }), bar,
                          G_CONNECT_DEFAULT);
  g_signal_connect_object(entry, "next-match", G_CALLBACK(+[](GtkSearchEntry*, gpointer data) {
                            step(state_of(data), Direction::kNext);
                          }),
                          bar, G_CONNECT_DEFAULT);
  g_signal_connect_object(entry, "previous-match", G_CALLBACK(+[](GtkSearchEntry*, gpointer data) {
                            step(state_of(data), Direction::kPrevious);
                          }),
                          bar, G_CONNECT_DEFAULT);
  g_signal_connect_object(entry, "key-press-event", G_CALLBACK(on_entry_key), bar, G_CONNECT_DEFAULT);
  g_signal_connect(bar, "notify::search-mode-enabled", G_CALLBACK(on_search_mode), nullptr);
  connect_engine(view, bar);

  // `page` must already be in the column. The bar is packed last and then moved to the page's
  // index: with a notice at 0 and the page at 1, the bar takes 1 and the page moves to 2.
  gint position = 0;
  gtk_container_child_get(GTK_CONTAINER(column), page, "position", &position, nullptr);
  gtk_box_pack_start(column, bar, FALSE, FALSE, 0);
  gtk_box_reorder_child(column, bar, position);
}

bool open_find_bar(WebKitWebView* view) {
  auto* bar = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(view), kBarKey));
  // Null when no bar was added for this view, or when its bar has been destroyed and cleared the
  // key.
  if (bar == nullptr) {
    return false;
  }
  FindBar& state = state_of(bar);
  gtk_search_bar_set_search_mode(state.bar, TRUE);
  gtk_widget_grab_focus(GTK_WIDGET(state.entry));  // selects what the entry holds, to type over it
  // Closing empties the entry, so text is found here when the bar was already open: asking again
  // restarts the search from that text.
  if (*gtk_entry_get_text(state.entry) != '\0') {
    find_text(state);
  }
  return true;
}

}  // namespace larkmoor::platform::gtk
