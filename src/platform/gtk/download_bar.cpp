/*
 * Shows running downloads as rows in a revealer, each with a name, a status line, a progress bar
 * and a cancel button. Rows are keyed by the download's id: add creates one, update changes it,
 * and remove takes it away and hides the whole bar after the last. The widgets may be destroyed
 * before this object, so a weak pointer nulls revealer_ and the methods check it before touching
 * any widget.
 */
#include "platform/gtk/download_bar.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "base/translation.hpp"

namespace larkmoor::platform::gtk {
namespace {

constexpr int kProgressWidth = 160;

void name_for_assistive_technology(GtkWidget* widget, const char* name) {
  AtkObject* accessible = gtk_widget_get_accessible(widget);
  if (accessible != nullptr) {
    atk_object_set_name(accessible, name);
  }
}

// Starts without text; update fills it in.
GtkWidget* small_dim_label() {
  GtkWidget* label = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  GtkStyleContext* style = gtk_widget_get_style_context(label);
  gtk_style_context_add_class(style, "dim-label");
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_scale_new(PANGO_SCALE_SMALL));
  gtk_label_set_attributes(GTK_LABEL(label), attributes);
  // The label holds its own reference to the list, so this one is given back.
  pango_attr_list_unref(attributes);
  return label;
}

}  // namespace

DownloadBar::DownloadBar() {
  revealer_ = gtk_revealer_new();
  gtk_revealer_set_transition_type(GTK_REVEALER(revealer_), GTK_REVEALER_TRANSITION_TYPE_SLIDE_UP);
  // GObject writes null through this address when the revealer goes, so the object must stay where
  // it is in memory for as long as the pointer is registered.
  g_object_add_weak_pointer(G_OBJECT(revealer_), reinterpret_cast<gpointer*>(&revealer_));
  GtkWidget* frame = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(frame), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);
  list_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(frame), list_, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(revealer_), frame);
  // Shown now because a later show_all from the window skips the revealer and all inside it; add
  // then only has to show the revealer itself.
  gtk_widget_show_all(frame);
  // Hidden, not only folded: a window with no download has nothing of the bar, not even its size.
  gtk_widget_set_no_show_all(revealer_, TRUE);
}

// Without this, a revealer that outlives the object would write null into freed memory.
DownloadBar::~DownloadBar() {
  if (revealer_ != nullptr) {
    g_object_remove_weak_pointer(G_OBJECT(revealer_), reinterpret_cast<gpointer*>(&revealer_));
  }
}

void DownloadBar::add(std::uint64_t id, const std::string& name, std::function<void()> cancel) {
  // A second add for an id still listed changes nothing: the first row and its cancel stay, and
  // the new cancel is dropped.
  if (revealer_ == nullptr || rows_.contains(id)) {
    return;
  }
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_widget_set_margin_start(row, 12);
  gtk_widget_set_margin_end(row, 6);
  gtk_widget_set_margin_top(row, 4);
  gtk_widget_set_margin_bottom(row, 4);

  GtkWidget* words = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* title = gtk_label_new(name.c_str());
  gtk_label_set_xalign(GTK_LABEL(title), 0.0F);
  // Cutting the middle keeps both the start of a long file name and its extension readable.
  gtk_label_set_ellipsize(GTK_LABEL(title), PANGO_ELLIPSIZE_MIDDLE);
  GtkWidget* status = small_dim_label();
  gtk_box_pack_start(GTK_BOX(words), title, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(words), status, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), words, TRUE, TRUE, 0);

  GtkWidget* progress = gtk_progress_bar_new();
  gtk_widget_set_size_request(progress, kProgressWidth, -1);
  gtk_widget_set_valign(progress, GTK_ALIGN_CENTER);
  name_for_assistive_technology(progress, name.c_str());
  gtk_box_pack_start(GTK_BOX(row), progress, FALSE, FALSE, 0);

  GtkWidget* button = gtk_button_new_from_icon_name("process-stop-symbolic", GTK_ICON_SIZE_BUTTON);
  gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
  gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
  // A click on the button must not take the keyboard from the page.
  gtk_widget_set_focus_on_click(button, FALSE);
  gtk_widget_set_tooltip_text(button, tr("Cancel download"));
  name_for_assistive_technology(button, tr("Cancel download"));
  gtk_box_pack_start(GTK_BOX(row), button, FALSE, FALSE, 0);

  rows_.emplace(id, Row{row, GTK_PROGRESS_BAR(progress), GTK_LABEL(status), std::move(cancel)});
  struct Pressed {
    DownloadBar* bar;
    std::uint64_t id;
  };
  // The click data belongs to the signal's closure and is freed with it, once the button is gone.
  // It carries the id, not a pointer to the row, so each click looks the row up afresh and finds
  // nothing if it has been removed.
  g_signal_connect_data(
      button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
        const auto* pressed = static_cast<Pressed*>(data);
        const auto found = pressed->bar->rows_.find(pressed->id);
        // Moving the function out before calling it also lets the cancel remove this very row:
        // what runs is then a temporary, not a member of the erased entry.
        if (found != pressed->bar->rows_.end() && found->second.cancel) {
          // Once: the row stays until the download has ended, which may take a moment.
          std::exchange(found->second.cancel, nullptr)();
        }
      }),
      std::make_unique<Pressed>(Pressed{this, id}).release(),
      +[](gpointer data, GClosure*) { std::unique_ptr<Pressed>(static_cast<Pressed*>(data)); },
      G_CONNECT_DEFAULT);

  gtk_box_pack_start(GTK_BOX(list_), row, FALSE, FALSE, 0);
  gtk_widget_show_all(row);
  gtk_widget_show(revealer_);
  gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_), TRUE);
}

void DownloadBar::update(std::uint64_t id, std::optional<double> fraction, const std::string& text) {
  const auto found = rows_.find(id);
  if (revealer_ == nullptr || found == rows_.end()) {
    return;
  }
  if (fraction) {
    // Out-of-range values are pinned: 1.2 shows as a full bar, -0.1 as an empty one.
    gtk_progress_bar_set_fraction(found->second.progress, std::clamp(*fraction, 0.0, 1.0));
  } else {
    // With the size unknown the bar moves one step per call, so it stands still between updates.
    gtk_progress_bar_pulse(found->second.progress);
  }
  gtk_label_set_text(found->second.status, text.c_str());
}

void DownloadBar::remove(std::uint64_t id) {
  const auto found = rows_.find(id);
  if (found == rows_.end()) {
    return;
  }
  // When the revealer has gone, its rows went with it, and only the map entry is left to erase.
  if (revealer_ != nullptr) {
    gtk_widget_destroy(found->second.row);
  }
  rows_.erase(found);
  if (rows_.empty() && revealer_ != nullptr) {
    // Folded as well as hidden, so that the next add has a closed bar to slide open.
    gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_), FALSE);
    // At once, not after the slide: the page gets its room back and nothing of the bar stays to be read.
    gtk_widget_hide(revealer_);
  }
}

}  // namespace larkmoor::platform::gtk
