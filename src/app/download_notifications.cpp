#include "app/download_notifications.hpp"

#include <iostream>
#include <utility>

namespace larkmoor {
namespace {

// The folder's own name, as a file manager titles it ("Downloads").
std::string_view folder_name(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') {
    folder.remove_suffix(1);
  }
  const std::size_t slash = folder.find_last_of('/');
  return slash == std::string_view::npos || folder.size() == 1 ? folder : folder.substr(slash + 1);
}

bool is_unreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string file_uri(std::string_view absolute_path) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char c : absolute_path) {
    if (is_unreserved(c) || c == '/') {
      uri += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 0xF];
    }
  }
  return uri;
}

DownloadNotice download_notice(const platform::DownloadOutcome& outcome,
                               const NotificationIdentity& identity) {
  DownloadNotice notice;
  platform::DesktopNotification& shown = notice.notification;
  shown.app_name = identity.app_name;
  shown.app_icon = identity.identifier;
  shown.desktop_entry = identity.identifier;
  const std::string& name = outcome.file_name;
  switch (outcome.state) {
    case platform::DownloadOutcome::State::kFinished:
      shown.title = "Download complete";
      shown.body = name + " was saved in " + std::string(folder_name(outcome.folder)) + ".";
      notice.open_on_click = file_uri(outcome.folder);
      break;
    case platform::DownloadOutcome::State::kFailed:
      shown.title = "Download failed";
      shown.body = name + " could not be downloaded.";
      if (!outcome.error.empty()) {
        shown.body += "\n" + outcome.error;
      }
      break;
    case platform::DownloadOutcome::State::kCancelled:
      shown.title = "Download cancelled";
      shown.body = name + " was not downloaded.";
      break;
  }
  return notice;
}

void notify_download_outcome(platform::Platform& platform, const NotificationIdentity& identity,
                             const platform::DownloadOutcome& outcome) {
  DownloadNotice notice = download_notice(outcome, identity);
  platform.show_notification(
      std::move(notice.notification), [&platform, uri = std::move(notice.open_on_click)] {
        if (!uri) {
          return;
        }
        // The notification is gone by now: nobody else to tell.
        platform.open_uri(*uri, std::nullopt, [uri = *uri](const Result<>& started) {
          if (!started) {
            std::cerr << "Could not open " << uri << ": " << started.error().message << "\n";
          }
        });
      });
}

}  // namespace larkmoor
