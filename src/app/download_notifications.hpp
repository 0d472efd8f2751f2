// What the desktop is told when downloads that a page started have ended: a notification that names the
// file; for a saved file a click on it that shows the file in the desktop's file manager (or, without one,
// opens the folder it is in); for a failed one a "Try again" that downloads it again. Downloads that end
// close together are told in one notification that counts them ("12 files were saved in Downloads.").
// Downloads themselves are the platform's (platform::DownloadOutcome); nothing is ever opened or run.
//
//   const auto due = batch.add(outcome, now);           // then, once due.at has come:
//   notify_download_outcomes(platform, identity, batch.take(due.ticket));
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace larkmoor {

// How the application names itself to the notification service.
struct NotificationIdentity {
  std::string app_name;    // the display name
  std::string identifier;  // its icon name and desktop entry
};

// A download to try again: the window it came from, and its URL.
struct DownloadRetry {
  std::string label;
  std::string url;
  friend bool operator==(const DownloadRetry&, const DownloadRetry&) = default;
};

struct DownloadNotice {
  platform::DesktopNotification notification;  // without buttons: notify_download_outcomes adds them
  // The saved file a click on the notification shows (an absolute path); nothing when absent.
  std::optional<std::string> show_on_click;
  // The folder a click opens when no file manager can show the file (its file:// URI).
  std::optional<std::string> open_on_click;
  // What "Try again" downloads again: the failed downloads whose window and URL are known. No button when
  // empty.
  std::vector<DownloadRetry> try_again;
};

// The notice for one outcome.
[[nodiscard]] DownloadNotice download_notice(const platform::DownloadOutcome& outcome,
                                             const NotificationIdentity& identity);

// The one notice for `outcomes` (not empty): the notice of the one outcome, or one that counts them, folder
// by folder, and names a file only where it is the only one of its kind.
[[nodiscard]] DownloadNotice batch_notice(std::span<const platform::DownloadOutcome> outcomes,
                                          const NotificationIdentity& identity);

// Outcomes waiting to be told together: a batch is due once no outcome has ended for kQuiet, and at the
// latest kLongest after its first, so that a steady stream still gets told. Main thread; the clock is the
// caller's.
class DownloadNoticeBatch {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kQuiet = std::chrono::seconds(1);
  static constexpr Clock::duration kLongest = std::chrono::seconds(10);

  struct Due {
    Clock::time_point at;
    std::uint64_t ticket;
  };
  // Adds `outcome`, which ended at `now`. The batch is due at `at` for this ticket; a later add may move
  // it, which makes this ticket take nothing.
  Due add(platform::DownloadOutcome outcome, Clock::time_point now);
  // The batch, leaving a fresh one, when `ticket` is its latest add's or the one that reached the longest
  // wait; nothing for any other ticket.
  [[nodiscard]] std::vector<platform::DownloadOutcome> take(std::uint64_t ticket);

 private:
  std::vector<platform::DownloadOutcome> outcomes_;
  Clock::time_point started_{};
  std::uint64_t latest_ = 0;
  std::optional<std::uint64_t> capped_;
};

// The file:// URI of an absolute path, every byte but the unreserved ones and "/" percent-encoded (a folder
// named "50% #1" must not read as an escape or a fragment).
[[nodiscard]] std::string file_uri(std::string_view absolute_path);

// Shows the notice of `outcomes` on the desktop, with a "Try again" button when some failed; nothing when
// there are none. Main thread.
void notify_download_outcomes(platform::Platform& platform, const NotificationIdentity& identity,
                              std::span<const platform::DownloadOutcome> outcomes);

}  // namespace larkmoor
