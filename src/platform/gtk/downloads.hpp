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
// Main thread only, like the web context.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>

#include "platform/platform.hpp"

namespace larkmoor::platform::gtk {

class Downloads {
 public:
  using Reporter = std::function<void(DownloadOutcome)>;

  // Takes every download of `context` from now on; `report` (may be empty) hears how each ended.
  Downloads(WebKitWebContext* context, Reporter report);
  // Cancels the downloads still running and removes their partial files (which the engine does too when the
  // process ends).
  ~Downloads();
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

 private:
  struct Download;
  void start(WebKitDownload* download);
  void decide_destination(Download& download, const char* suggested_name);
  void failed(Download& download, const GError* error);
  void finished(Download& download);
  void report(const Download& download, DownloadOutcome::State state, std::string error) const;
  // Drops everything kept for `download`; it must not be used afterwards.
  void forget(Download& download);

  WebKitWebContext* context_;
  gulong started_handler_ = 0;
  Reporter report_;
  std::map<WebKitDownload*, std::unique_ptr<Download>> downloads_;
};

}  // namespace larkmoor::platform::gtk
