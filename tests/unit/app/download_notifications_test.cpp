// What the desktop is told when a download ends, and that the application tells it for every outcome the
// platform reports.
#include "app/download_notifications.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "platform/fake/fake_platform.hpp"
#include "shell/shell_context.hpp"

namespace larkmoor {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using State = platform::DownloadOutcome::State;

const NotificationIdentity kIdentity{"Larkmoor", "com.example.larkmoor"};

struct NoticeCase {
  platform::DownloadOutcome outcome;
  std::string title;
  std::string body;
  std::optional<std::string> open_on_click;
};

TEST(DownloadNotice, NamesTheFileAndOpensTheFolderOfASavedOne) {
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
    EXPECT_EQ(notice.notification.sound_name, std::nullopt);
  }
}

TEST(DownloadNotice, FileUrisEscapeEveryByteThatCouldChangeTheirMeaning) {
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

class DownloadOutcomes : public ::testing::Test {
 protected:
  void SetUp() override {
    auto builder = AppBuilder::create(fake_);
    ASSERT_TRUE(builder.has_value());
    auto built = std::move(*builder).build(make_shell_context());
    ASSERT_TRUE(built.has_value());
    app_ = std::move(*built);
    app_->run();
    ASSERT_TRUE(fake_.engine.on_download_finished);
  }

  platform::FakePlatform fake_;
  std::unique_ptr<App> app_;
};

TEST_F(DownloadOutcomes, ASavedFileIsAnnouncedAndAClickOpensItsFolder) {
  fake_.engine.on_download_finished({State::kFinished, "report.pdf", "/home/me/My Downloads", ""});
  ASSERT_EQ(fake_.notifications.size(), 1U);
  const auto& [shown, on_activated] = fake_.notifications.front();
  EXPECT_EQ(shown.title, "Download complete");
  EXPECT_EQ(shown.body, "report.pdf was saved in My Downloads.");
  EXPECT_EQ(shown.desktop_entry, app_->context().config.identifier);
  EXPECT_EQ(shown.app_icon, app_->context().config.identifier);
  EXPECT_EQ(shown.app_name, app_->context().config.product_name.value_or(app_->context().package_info.name));
  EXPECT_THAT(fake_.opened_uris, IsEmpty());
  on_activated();
  EXPECT_THAT(fake_.opened_uris, ElementsAre(Pair("file:///home/me/My%20Downloads", std::nullopt)));
}

TEST_F(DownloadOutcomes, AFailureIsAnnouncedAndAClickOpensNothing) {
  fake_.engine.on_download_finished({State::kFailed, "broken.bin", "/home/me/Downloads", "Connection lost"});
  fake_.engine.on_download_finished({State::kCancelled, "big.iso", "/home/me/Downloads", ""});
  ASSERT_EQ(fake_.notifications.size(), 2U);
  EXPECT_EQ(fake_.notifications[0].first.title, "Download failed");
  EXPECT_EQ(fake_.notifications[1].first.title, "Download cancelled");
  fake_.notifications[0].second();
  fake_.notifications[1].second();
  EXPECT_THAT(fake_.opened_uris, IsEmpty());
}

}  // namespace
}  // namespace larkmoor
