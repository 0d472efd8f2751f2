#include "app/download_notifications.hpp"

#include <algorithm>
#include <iostream>
#include <utility>

#include "base/translation.hpp"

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

std::string path_in(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.ends_with('/')) {
    path += '/';
  }
  return path + std::string(name);
}

// The failed downloads of `outcomes` that can be tried again: their window and URL are known.
std::vector<DownloadRetry> retries_of(std::span<const platform::DownloadOutcome> outcomes) {
  std::vector<DownloadRetry> retries;
  for (const platform::DownloadOutcome& outcome : outcomes) {
    if (outcome.state == platform::DownloadOutcome::State::kFailed && !outcome.label.empty() &&
        !outcome.url.empty()) {
      retries.push_back({outcome.label, outcome.url});
    }
  }
  return retries;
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
      shown.title = tr("Download complete");
      shown.body = fill(tr("{file} was saved in {folder}."),
                        {{"file", name}, {"folder", folder_name(outcome.folder)}});
      notice.show_on_click = path_in(outcome.folder, name);
      notice.open_on_click = file_uri(outcome.folder);
      break;
    case platform::DownloadOutcome::State::kFailed:
      shown.title = tr("Download failed");
      shown.body = fill(tr("{file} could not be downloaded."), {{"file", name}});
      if (!outcome.error.empty()) {
        shown.body += "\n" + outcome.error;
      }
      notice.try_again = retries_of(std::span(&outcome, 1));
      break;
    case platform::DownloadOutcome::State::kCancelled:
      shown.title = tr("Download cancelled");
      shown.body = fill(tr("{file} was not downloaded."), {{"file", name}});
      break;
  }
  return notice;
}

DownloadNotice batch_notice(std::span<const platform::DownloadOutcome> outcomes,
                            const NotificationIdentity& identity) {
  if (outcomes.size() == 1) {
    return download_notice(outcomes.front(), identity);
  }
  using State = platform::DownloadOutcome::State;
  // Saved files folder by folder, in the order the folders first came.
  std::vector<std::pair<std::string, std::vector<const platform::DownloadOutcome*>>> saved;
  std::vector<const platform::DownloadOutcome*> failed;
  std::vector<const platform::DownloadOutcome*> cancelled;
  for (const platform::DownloadOutcome& outcome : outcomes) {
    if (outcome.state == State::kFinished) {
      auto folder = std::ranges::find(saved, outcome.folder, &decltype(saved)::value_type::first);
      if (folder == saved.end()) {
        folder = saved.emplace(saved.end(), outcome.folder, std::vector<const platform::DownloadOutcome*>{});
      }
      folder->second.push_back(&outcome);
    } else {
      (outcome.state == State::kFailed ? failed : cancelled).push_back(&outcome);
    }
  }
  // "report.pdf was saved" for the only one, "3 files were saved" for more.
  const auto told = [](const std::vector<const platform::DownloadOutcome*>& files, const char* one,
                       const char* many, std::string_view folder = {}) {
    const std::string count = std::to_string(files.size());
    return fill(files.size() == 1 ? one : many,
                {{"file", files.front()->file_name}, {"count", count}, {"folder", folder}});
  };
  std::vector<std::string> lines;
  for (const auto& [folder, files] : saved) {
    lines.push_back(told(files, tr("{file} was saved in {folder}."),
                         tr_plural("{count} file was saved in {folder}.",
                                   "{count} files were saved in {folder}.", files.size()),
                         folder_name(folder)));
  }
  if (!failed.empty()) {
    lines.push_back(told(failed, tr("{file} could not be downloaded."),
                         tr_plural("{count} file could not be downloaded.",
                                   "{count} files could not be downloaded.", failed.size())));
  }
  if (!cancelled.empty()) {
    lines.push_back(told(cancelled, tr("{file} was not downloaded."),
                         tr_plural("{count} file was not downloaded.", "{count} files were not downloaded.",
                                   cancelled.size())));
  }

  DownloadNotice notice;
  platform::DesktopNotification& shown = notice.notification;
  shown.app_name = identity.app_name;
  shown.app_icon = identity.identifier;
  shown.desktop_entry = identity.identifier;
  const bool all_saved = failed.empty() && cancelled.empty();
  shown.title = all_saved         ? tr("Downloads complete")
                : !saved.empty()  ? tr("Some downloads failed")
                : !failed.empty() ? tr("Downloads failed")
                                  : tr("Downloads cancelled");
  for (const std::string& line : lines) {
    shown.body += (shown.body.empty() ? "" : "\n") + line;
  }
  if (!saved.empty()) {
    const platform::DownloadOutcome& first = *saved.front().second.front();
    notice.show_on_click = path_in(first.folder, first.file_name);
    notice.open_on_click = file_uri(first.folder);
  }
  notice.try_again = retries_of(outcomes);
  return notice;
}

DownloadNoticeBatch::Due DownloadNoticeBatch::add(platform::DownloadOutcome outcome, Clock::time_point now) {
  if (outcomes_.empty()) {
    started_ = now;
    capped_.reset();
  }
  outcomes_.push_back(std::move(outcome));
  ++latest_;
  const Clock::time_point longest = started_ + kLongest;
  if (now + kQuiet < longest) {
    return {now + kQuiet, latest_};
  }
  if (!capped_) {
    capped_ = latest_;
  }
  return {longest, latest_};
}

std::vector<platform::DownloadOutcome> DownloadNoticeBatch::take(std::uint64_t ticket) {
  if (ticket != latest_ && ticket != capped_) {
    return {};
  }
  capped_.reset();
  return std::exchange(outcomes_, {});
}

namespace {

void open_folder(platform::Platform& platform, const std::string& uri) {
  // The notification is gone by now: nobody else to tell.
  platform.open_uri(uri, std::nullopt, [uri](const Result<>& started) {
    if (!started) {
      std::cerr << "Could not open " << uri << ": " << started.error().message << "\n";
    }
  });
}

// What a click on the notice does: the file shown in the file manager, or its folder opened where no file
// manager answers.
void show_saved_file(platform::Platform& platform, const std::optional<std::string>& path,
                     const std::optional<std::string>& folder_uri) {
  if (!path) {
    if (folder_uri) {
      open_folder(platform, *folder_uri);
    }
    return;
  }
  platform.show_in_file_manager(*path, [&platform, folder_uri](const Result<>& shown) {
    if (!shown && folder_uri) {
      open_folder(platform, *folder_uri);
    }
  });
}

}  // namespace

void notify_download_outcomes(platform::Platform& platform, const NotificationIdentity& identity,
                              std::span<const platform::DownloadOutcome> outcomes) {
  if (outcomes.empty()) {
    return;
  }
  DownloadNotice notice = batch_notice(outcomes, identity);
  if (!notice.try_again.empty()) {
    notice.notification.buttons.push_back(
        {tr("Try again"), [&platform, retries = std::move(notice.try_again)] {
           for (const DownloadRetry& retry : retries) {
             if (auto started = platform.download_again(retry.label, retry.url); !started) {
               std::cerr << "Could not download " << retry.url << " again: " << started.error().message
                         << "\n";
             }
           }
         }});
  }
  platform.show_notification(
      std::move(notice.notification),
      [&platform, path = std::move(notice.show_on_click), folder = std::move(notice.open_on_click)] {
        show_saved_file(platform, path, folder);
      });
}

}  // namespace larkmoor
