// What the desktop is told when a download ends, and that the application tells it for every outcome the
// platform reports.
#include "app/download_notifications.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "platform/fake/fake_platform.hpp"
#include "shell/shell_context.hpp"

namespace larkmoor {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using State = platform::DownloadOutcome::State;

// The first value comes back as the notification's application name, the second as both its icon
// and its desktop entry.
const NotificationIdentity kIdentity{"Larkmoor", "com.example.larkmoor"};

// An empty open_on_click means that the notice has no folder to open, as for downloads that failed
// or were cancelled.
struct NoticeCase {
  platform::DownloadOutcome outcome;
  std::string title;
  std::string body;
  std::optional<std::string> open_on_click;
};

TEST(DownloadNotice, NamesTheFileAndOpensTheFolderOfASavedOne) {
  // The body names just the folder's last part, and a trailing slash does not make that part
  // empty: "/home/me/Téléchargements/" reads as "Téléchargements", while its URI keeps the slash.
  // A failure's reason goes on a second line, and without a reason the line break goes too. A
  // cancelled download's reason is left out even when there is one.
  const NoticeCase cases[] = {
      {{State::kFinished, "report (1).pdf", "/home/me/Downloads", ""},
       "Download complete",
       "report (1).pdf was saved in Downloads.",
       "file:///home/me/Downloads"},
      {{State::kFinished, "a.txt", "/home/me/Téléchargements/", ""},
       "Download complete",
       "a.txt was saved in Téléchargements.",
       "file:///home/me/T%C3%A9l%C3%A9chargements/"},
      {{State::kFailed, "broken.bin", "/home/me/Downloads", "Connection terminated unexpectedly"},
       "Download failed",
       "broken.bin could not be downloaded.\nConnection terminated unexpectedly",
       std::nullopt},
      {{State::kFailed, "broken.bin", "", ""},
       "Download failed",
       "broken.bin could not be downloaded.",
       std::nullopt},
      {{State::kCancelled, "big.iso", "/home/me/Downloads", "User cancelled the download"},
       "Download cancelled",
       "big.iso was not downloaded.",
       std::nullopt},
  };
  for (const NoticeCase& c : cases) {
    const DownloadNotice notice = download_notice(c.outcome, kIdentity);
    EXPECT_EQ(notice.notification.title, c.title) << c.outcome.file_name;
    EXPECT_EQ(notice.notification.body, c.body) << c.outcome.file_name;
    EXPECT_EQ(notice.open_on_click, c.open_on_click) << c.outcome.file_name;
    EXPECT_EQ(notice.notification.app_name, "Larkmoor");
    EXPECT_EQ(notice.notification.app_icon, "com.example.larkmoor");
    EXPECT_EQ(notice.notification.desktop_entry, "com.example.larkmoor");
    // The notice asks for no sound of its own, whatever the outcome was.
    EXPECT_EQ(notice.notification.sound_name, std::nullopt);
  }
}

TEST(DownloadNotice, AClickShowsTheSavedFileAndOnlyAFailureWithAKnownWindowOffersToTryAgain) {
  // The last two values are the download's URL and the label of its window. Here the folder ends
  // in a slash, and joining it with the file name must not double that slash.
  const platform::DownloadOutcome saved_one{State::kFinished,        "a.txt", "/home/me/Downloads/", "",
                                            "https://example.com/a", "main"};
  EXPECT_EQ(download_notice(saved_one, kIdentity).show_on_click, "/home/me/Downloads/a.txt");
  EXPECT_THAT(download_notice(saved_one, kIdentity).try_again, IsEmpty());

  const platform::DownloadOutcome failed_one{State::kFailed,          "b.bin", "/home/me/Downloads", "lost",
                                             "https://example.com/b", "main"};
  // A failed download left no file to show, so a click gets no path although folder and name are
  // both known.
  EXPECT_EQ(download_notice(failed_one, kIdentity).show_on_click, std::nullopt);
  EXPECT_THAT(download_notice(failed_one, kIdentity).try_again,
              ElementsAre(DownloadRetry{"main", "https://example.com/b"}));
  // Each copy differs from failed_one in one field, so each shows that this field alone is enough
  // to withhold the retry: it takes a window label, a URL and the failed state together.
  platform::DownloadOutcome no_window = failed_one;
  no_window.label.clear();
  platform::DownloadOutcome no_url = failed_one;
  no_url.url.clear();
  platform::DownloadOutcome cancelled_one = failed_one;
  cancelled_one.state = State::kCancelled;
  for (const auto& outcome : {no_window, no_url, cancelled_one}) {
    EXPECT_THAT(download_notice(outcome, kIdentity).try_again, IsEmpty()) << outcome.label << outcome.url;
  }
}

TEST(DownloadNotice, FileUrisEscapeEveryByteThatCouldChangeTheirMeaning) {
  // Slashes stay, as they separate the path's parts. A "#" or "?" left as it is would start a
  // fragment or a query, and a bare "%" would be read as the start of an escape. So "50% #1?"
  // becomes "50%25%20%231%3F".
  const std::pair<std::string, std::string> cases[] = {
      {"/home/me/Downloads", "file:///home/me/Downloads"},
      {"/", "file:///"},
      {"/home/me/50% #1?", "file:///home/me/50%25%20%231%3F"},
      {"/home/me/a;b=c&d+e", "file:///home/me/a%3Bb%3Dc%26d%2Be"},
      {"/home/me/\xff\x01", "file:///home/me/%FF%01"},  // bytes that are no UTF-8 stay the same bytes
      {"/home/me/~x_y-z.w", "file:///home/me/~x_y-z.w"},
  };
  for (const auto& [path, uri] : cases) {
    EXPECT_EQ(file_uri(path), uri) << path;
  }
}

// These three helpers set neither URL nor window label, so notices made from their outcomes can be
// checked for text and folder without a retry coming in.
platform::DownloadOutcome saved(std::string name, std::string folder = "/home/me/Downloads") {
  return {State::kFinished, std::move(name), std::move(folder), ""};
}
// The reason tells the two kinds of notice apart: it appears when this outcome is alone and is
// left out when it is counted with others.
platform::DownloadOutcome failed(std::string name) {
  return {State::kFailed, std::move(name), "/home/me/Downloads", "Connection lost"};
}
platform::DownloadOutcome cancelled(std::string name) {
  return {State::kCancelled, std::move(name), "/home/me/Downloads", ""};
}

// The body has one line for each folder with saved files, then one for the failures, then one for
// the cancelled. A line with a single file names it and a line with more counts them. The title
// follows the mix: failures next to saved files make it "Some downloads failed", failures without
// any saved file "Downloads failed".
TEST(DownloadNotice, OutcomesTogetherAreCountedInOneNotice) {
  struct Case {
    std::vector<platform::DownloadOutcome> outcomes;
    std::string title;
    std::string body;
    std::optional<std::string> open_on_click;
  };
  std::vector<platform::DownloadOutcome> twelve;
  for (int i = 0; i < 12; ++i) {
    twelve.push_back(saved("file" + std::to_string(i) + ".pdf"));
  }
  const Case cases[] = {
      // One alone keeps the single notice, error and all.
      {{failed("broken.bin")},
       "Download failed",
       "broken.bin could not be downloaded.\nConnection lost",
       std::nullopt},
      {twelve, "Downloads complete", "12 files were saved in Downloads.", "file:///home/me/Downloads"},
      {{saved("a.txt"), saved("b.txt"), failed("broken.bin")},
       "Some downloads failed",
       "2 files were saved in Downloads.\nbroken.bin could not be downloaded.",
       "file:///home/me/Downloads"},
      // Folders in the order they came; the first one opens.
      {{saved("a.txt", "/home/me/Fetched files"), saved("b.txt"), saved("c.txt", "/home/me/Fetched files")},
       "Downloads complete",
       "2 files were saved in Fetched files.\nb.txt was saved in Downloads.",
       "file:///home/me/Fetched%20files"},
      {{failed("x.bin"), failed("y.bin"), cancelled("z.iso")},
       "Downloads failed",
       "2 files could not be downloaded.\nz.iso was not downloaded.",
       std::nullopt},
      {{cancelled("y.iso"), cancelled("z.iso")},
       "Downloads cancelled",
       "2 files were not downloaded.",
       std::nullopt},
  };
  for (const Case& c : cases) {
    const DownloadNotice notice = batch_notice(c.outcomes, kIdentity);
    EXPECT_EQ(notice.notification.title, c.title) << c.body;
    EXPECT_EQ(notice.notification.body, c.body);
    EXPECT_EQ(notice.open_on_click, c.open_on_click) << c.body;
    EXPECT_EQ(notice.notification.desktop_entry, "com.example.larkmoor");
  }
}

// Reduces outcomes to their file names in the order given, so that a test can check which ones a
// batch handed out and in what order.
std::vector<std::string> names(const std::vector<platform::DownloadOutcome>& outcomes) {
  std::vector<std::string> result;
  for (const auto& outcome : outcomes) {
    result.push_back(outcome.file_name);
  }
  return result;
}

// add() answers with the time the batch is due and a ticket for it. An outcome that arrives before
// then moves the time on and makes the earlier ticket worthless, so a timer already set for that
// ticket finds nothing to take.
TEST(DownloadNoticeBatch, OutcomesCloseTogetherWaitForTheLastAndOnlyItsTicketTakesThem) {
  using Clock = DownloadNoticeBatch::Clock;
  using std::chrono::milliseconds;
  DownloadNoticeBatch batch;
  // The batch is told the time instead of reading a clock, so the test can place outcomes freely
  // without waiting; the checks depend on distances from start.
  const Clock::time_point start{};
  const auto first = batch.add(saved("a"), start);
  EXPECT_EQ(first.at, start + DownloadNoticeBatch::kQuiet);
  // Still within the quiet time that began with "a", so both share a batch, now due 1.9 s after
  // start instead of 1 s.
  const auto second = batch.add(saved("b"), start + milliseconds(900));
  EXPECT_EQ(second.at, start + milliseconds(900) + DownloadNoticeBatch::kQuiet);
  EXPECT_THAT(batch.take(first.ticket), IsEmpty());  // a later one moved the batch on
  EXPECT_THAT(names(batch.take(second.ticket)), ElementsAre("a", "b"));
  // Taking empties the batch, so using the same ticket twice cannot announce a download twice.
  EXPECT_THAT(batch.take(second.ticket), IsEmpty());

  // The next outcome starts a batch of its own; an old ticket takes nothing from it.
  const auto third = batch.add(saved("c"), start + std::chrono::seconds(5));
  // Tickets must not be numbered afresh for each batch: if they were, the first ticket would match
  // again and take "c" before its time.
  EXPECT_THAT(batch.take(first.ticket), IsEmpty());
  EXPECT_THAT(names(batch.take(third.ticket)), ElementsAre("c"));
}

TEST(DownloadNoticeBatch, AStreamIsToldAtTheLongestWaitAfterItsFirst) {
  using Clock = DownloadNoticeBatch::Clock;
  DownloadNoticeBatch batch;
  const Clock::time_point start{};
  std::vector<DownloadNoticeBatch::Due> dues;
  // One every half second: never a quiet second.
  for (int i = 0; i < 30; ++i) {
    // Outcome i is added at i × 0.5 s and would be due a second later: number 0 at 1 s, number 17
    // at 9.5 s, number 18 at 10 s, which is the longest wait. Later ones, up to 14.5 s, can no
    // longer push the time back.
    dues.push_back(batch.add(saved(std::to_string(i)), start + i * std::chrono::milliseconds(500)));
  }
  const Clock::time_point longest = start + DownloadNoticeBatch::kLongest;
  // The first add whose quiet time would pass the longest wait is due at it, and takes what came by then.
  const auto capped = std::ranges::find(dues, longest, &DownloadNoticeBatch::Due::at);
  ASSERT_NE(capped, dues.end());
  EXPECT_EQ(capped - dues.begin(), 18);  // added at 9 s, its quiet second would end at the longest wait
  for (auto due = dues.begin(); due != capped; ++due) {
    EXPECT_LT(due->at, longest);
  }
  // Eleven more outcomes were added after this ticket was given out, and it still takes the whole
  // batch. Once the longest wait sets the time, later additions must not replace the ticket, or an
  // endless stream would never be announced.
  EXPECT_EQ(batch.take(capped->ticket).size(), 30U);
  EXPECT_THAT(batch.take(dues.back().ticket), IsEmpty());
}

// Runs a real App on the fake platform, so these tests cover the way from the engine's report
// through the batch to the notification and its click. They play the platform's part: they call
// the engine's handler, let delayed work run and then call what the notification carries.
class DownloadOutcomes : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp() keeps the test body from running, so the tests can use app_ and
    // the handler without checking them again.
    auto builder = AppBuilder::create(fake_);
    ASSERT_TRUE(builder.has_value());
    auto built = std::move(*builder).build(make_shell_context());
    ASSERT_TRUE(built.has_value());
    app_ = std::move(*built);
    app_->run();
    // The tests report a finished download by calling this handler, so it has to be in place once
    // run() has returned.
    ASSERT_TRUE(fake_.engine.on_download_finished);
  }

  // Declared before app_ so that it is destroyed after it: the application is built on this
  // platform and must not outlive it.
  platform::FakePlatform fake_;
  std::unique_ptr<App> app_;
};

TEST_F(DownloadOutcomes, ASavedFileIsAnnouncedAndAClickShowsItInTheFileManager) {
  fake_.engine.on_download_finished({State::kFinished, "report.pdf", "/home/me/My Downloads", ""});
  EXPECT_THAT(fake_.notifications, IsEmpty());  // others may end with it yet
  // Delayed work is held by the fake until this call, which stands in for the batch's quiet time
  // without any real waiting.
  fake_.run_delayed();
  ASSERT_EQ(fake_.notifications.size(), 1U);
  // A recorded notification is a pair: what was shown, and the function to call when the user
  // clicks it.
  const auto& [shown, on_activated] = fake_.notifications.front();
  EXPECT_EQ(shown.title, "Download complete");
  EXPECT_EQ(shown.body, "report.pdf was saved in My Downloads.");
  EXPECT_EQ(shown.desktop_entry, app_->context().config.identifier);
  EXPECT_EQ(shown.app_icon, app_->context().config.identifier);
  // The product name is optional in the configuration; without one the package's name is shown.
  EXPECT_EQ(shown.app_name, app_->context().config.product_name.value_or(app_->context().package_info.name));
  EXPECT_THAT(shown.buttons, IsEmpty());
  EXPECT_THAT(fake_.shown_files, IsEmpty());
  // The file must be shown by the click and not earlier, hence the empty check just above. Once
  // the file manager has shown it, the folder is not opened as well.
  on_activated();
  EXPECT_THAT(fake_.shown_files, ElementsAre("/home/me/My Downloads/report.pdf"));
  EXPECT_THAT(fake_.opened_uris, IsEmpty());
}

TEST_F(DownloadOutcomes, WithoutAFileManagerAClickOpensTheFolder) {
  // Makes the fake's file manager call fail. The fake records the attempt all the same, so below
  // both the path that was tried and the folder opened in its place can be checked.
  fake_.failing.insert("show_in_file_manager");
  fake_.engine.on_download_finished({State::kFinished, "report.pdf", "/home/me/My Downloads/", ""});
  fake_.run_delayed();
  ASSERT_EQ(fake_.notifications.size(), 1U);
  fake_.notifications[0].second();
  EXPECT_THAT(fake_.shown_files, ElementsAre("/home/me/My Downloads/report.pdf"));
  // The fallback opens the folder and not the file. Its URI keeps the slash the folder was
  // reported with and escapes the blank in its name.
  EXPECT_THAT(fake_.opened_uris, ElementsAre(Pair("file:///home/me/My%20Downloads/", std::nullopt)));
}

TEST_F(DownloadOutcomes, FailuresEndingTogetherAreOneNoticeWhoseButtonTriesTheFailedOnesAgain) {
  // A retry names its window by label, so the fake gets one called "main" before the downloads are
  // reported.
  fake_.windows["main"] = {};
  fake_.engine.on_download_finished({State::kFailed, "broken.bin", "/home/me/Downloads", "Connection lost",
                                     "https://example.com/broken.bin", "main"});
  fake_.engine.on_download_finished(
      {State::kCancelled, "big.iso", "/home/me/Downloads", "", "https://example.com/big.iso", "main"});
  // Its window has gone: nothing to download it in.
  fake_.engine.on_download_finished({State::kFailed, "lost.bin", "/home/me/Downloads", "Connection lost",
                                     "https://example.com/lost.bin", ""});
  fake_.run_delayed();
  ASSERT_EQ(fake_.notifications.size(), 1U);
  auto& [shown, on_activated] = fake_.notifications[0];
  EXPECT_EQ(shown.title, "Downloads failed");
  // The failure without a window is still counted here, which makes two, though the button below
  // can do nothing for it.
  EXPECT_EQ(shown.body, "2 files could not be downloaded.\nbig.iso was not downloaded.");
  // Nothing was saved, so a click on the notice itself has neither a file to show nor a folder to
  // open.
  on_activated();
  EXPECT_THAT(fake_.opened_uris, IsEmpty());
  EXPECT_THAT(fake_.shown_files, IsEmpty());
  ASSERT_EQ(shown.buttons.size(), 1U);
  EXPECT_EQ(shown.buttons[0].label, "Try again");
  EXPECT_THAT(fake_.downloads_again, IsEmpty());
  shown.buttons[0].on_pressed();
  // Of three outcomes one is tried again: big.iso was cancelled, and lost.bin has no window label.
  EXPECT_THAT(fake_.downloads_again, ElementsAre(Pair("main", "https://example.com/broken.bin")));
}

}  // namespace
}  // namespace larkmoor
