// What the desktop is told when a download that a page started has ended: a notification that names the
// file, and for a saved file a click on it that opens the folder the file is in. Downloads themselves are
// the platform's (platform::DownloadOutcome); nothing is ever opened or run.
//
//   engine.on_download_finished = [&app](platform::DownloadOutcome outcome) {
//     notify_download_outcome(app.platform(), identity, outcome);
//   };
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace larkmoor {

// How the application names itself to the notification service.
struct NotificationIdentity {
  std::string app_name;    // the display name
  std::string identifier;  // its icon name and desktop entry
};

struct DownloadNotice {
  platform::DesktopNotification notification;
  // What a click on the notification opens (the download folder's file:// URI); nothing when absent.
  std::optional<std::string> open_on_click;
};

// The notice for one outcome.
[[nodiscard]] DownloadNotice download_notice(const platform::DownloadOutcome& outcome,
                                             const NotificationIdentity& identity);

// The file:// URI of an absolute path, every byte but the unreserved ones and "/" percent-encoded (a folder
// named "50% #1" must not read as an escape or a fragment).
[[nodiscard]] std::string file_uri(std::string_view absolute_path);

// Shows the notice on the desktop. Main thread.
void notify_download_outcome(platform::Platform& platform, const NotificationIdentity& identity,
                             const platform::DownloadOutcome& outcome);

}  // namespace larkmoor
