// Downloads that pages start (a link with `download`, a response served as an attachment), in every web view
// of one web context: each is saved in the user's download folder under a safe name that replaces nothing,
// and never opened.
//
// The engine writes into a private partial file in the download folder, a hidden name of our own that no
// final name can be (final names never start with a dot) and that the engine creates exclusively. When the
// engine is done, the partial file is moved to the first free final name without replacing anything; when it
// fails or is cancelled, the partial file is removed. So no unfinished file ever bears a final name, and none
// stays behind.
//
// While a saved download runs, its window shows it in a bar below the page (DownloadBar): its name, how far
// it has come, the time it still needs, and a button that cancels it.
//
// Nothing of a download is written before the application has allowed it (DownloadRequest): the engine
// waits for a destination, and a refused download is cancelled before it has one, leaving no file and no
// report.
//
// Main thread only, like the web context.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/gtk/download_bar.hpp"
#include "platform/platform.hpp"

namespace larkmoor::platform::gtk {

class Downloads {
 public:
  using Decider = std::function<void(const DownloadRequest&, DownloadAnswer)>;
  using Reporter = std::function<void(DownloadOutcome)>;

  // Takes every download of `context` from now on; `decide` (every download is refused when empty) says
  // which are saved, and `report` (may be empty) hears how each saved one ended.
  Downloads(WebKitWebContext* context, Decider decide, Reporter report);
  // Cancels the downloads still running and removes their partial files (which the engine does too when the
  // process ends).
  ~Downloads();
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

  // Learns what `view`'s downloads need to be judged by: the document its top frame committed and the
  // navigations the user started. Every web view of the context must be watched from its creation. Returns
  // the bar that shows the view's downloads while they run (see DownloadBar), to be packed below the view.
  static GtkWidget* watch(WebKitWebView* view);

  // Downloads `url` in `view` again on the user's behalf: judged like a download the user started.
  static Result<> download_again(WebKitWebView* view, const std::string& url);

  // How many downloads are being saved now: allowed, and neither finished nor failed. Quitting would cancel
  // them.
  [[nodiscard]] std::size_t running() const;

 private:
  struct Download;
  // How often a running download's row changes at most, however fast its chunks come.
  static constexpr std::chrono::milliseconds kProgressInterval{250};
  enum class ShowProgress { kNow, kWhenDue };
  static DownloadBar* bar_of(const Download& download);
  void show_in_bar(Download& download);
  void show_progress(Download& download, ShowProgress when);
  void start(WebKitDownload* download);
  void answered(std::uint64_t id, bool allowed);
  void set_destination(Download& download);
  void decide_destination(Download& download, const char* suggested_name);
  void failed(Download& download, const GError* error);
  void finished(Download& download);
  void report(const Download& download, DownloadOutcome::State state, std::string error) const;
  // Drops everything kept for `download`; it must not be used afterwards.
  void forget(Download& download);

  WebKitWebContext* context_;
  gulong started_handler_ = 0;
  Decider decide_;
  Reporter report_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, std::unique_ptr<Download>> downloads_;
  guint tick_source_ = 0;  // refreshes the rows shown, while there are any
  // Answers that come after this object is gone find it expired.
  std::shared_ptr<Downloads*> alive_ = std::make_shared<Downloads*>(this);
};

}  // namespace larkmoor::platform::gtk
