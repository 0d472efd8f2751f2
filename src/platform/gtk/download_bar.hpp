// The downloads of one window while they run: a slim bar along the bottom of the window, below the page, one
// row a download with its name, a progress bar, how far it has come and how long it still needs, and a
// button that cancels it. It slides in with the first download and out after the last; the page keeps the
// keyboard meanwhile.
//
// For assistive technology each progress bar is named by its file, and each row's button is "Cancel
// download".
//
// Main thread only. GTK owns the widget; once it is destroyed (its window closed), every call does nothing.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace larkmoor::platform::gtk {

class DownloadBar {
 public:
  DownloadBar();
  ~DownloadBar();
  DownloadBar(const DownloadBar&) = delete;
  DownloadBar& operator=(const DownloadBar&) = delete;

  // The bar, to be packed below the page; hidden while no download runs.
  [[nodiscard]] GtkWidget* widget() const { return revealer_; }

  // A row for the download `id`, named `name`; `cancel` runs when its button is pressed.
  void add(std::uint64_t id, const std::string& name, std::function<void()> cancel);
  // How far the download has come: `fraction` of it (0 to 1; unknown when absent) and the words for it.
  void update(std::uint64_t id, std::optional<double> fraction, const std::string& text);
  // Takes the row away; the bar goes with the last one.
  void remove(std::uint64_t id);

  [[nodiscard]] bool empty() const { return rows_.empty(); }

 private:
  struct Row {
    GtkWidget* row;
    GtkProgressBar* progress;
    GtkLabel* status;
    std::function<void()> cancel;
  };

  GtkWidget* revealer_ = nullptr;  // weak: null once GTK has destroyed it
  GtkWidget* list_ = nullptr;      // inside revealer_
  std::map<std::uint64_t, Row> rows_;
};

}  // namespace larkmoor::platform::gtk
