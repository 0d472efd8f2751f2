/*
 * Checks who is taken to have started a download and how downloads that no user gesture started
 * are held back. The first test drives the pure classification with a table of top pages,
 * initiators and gestures. The others send requests through one DownloadRequests object with a
 * hand-moved clock: the first automatic download is saved, the next one soon after opens a
 * question, and further ones wait for the same answer. Answers arrive through callbacks, either
 * during the call or when the test answers the fake platform's prompt.
 */
#include "shell/download_requests.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.hpp"

namespace larkmoor {
namespace {

using platform::DownloadRequest;
using platform::PromptAnswer;
using ::testing::ElementsAre;
using ::testing::Optional;

// Origins are written without a path or a closing slash, while the requests below carry full URLs.
const std::vector<std::string> kProduct = {"https://app.example.com"};

// A download of the product's file with no user gesture. Both defaults name the product's page, so
// a plain decide() counts towards the burst; tests override the top page or the initiator to leave
// that case.
DownloadRequest automatic(std::string top = "https://app.example.com/app/projects",
                          std::string initiator = "https://app.example.com/app/projects") {
  return DownloadRequest{"main", "https://app.example.com/export.csv", std::move(top), std::move(initiator),
                         false};
}

// Without a gesture both the top page and the initiator must have the product's origin, compared
// whole: app.example.com:8443 and app.example.com.evil.test both fail. A gesture settles the
// matter before either is looked at.
TEST(DownloadRequests, OnlyTheProductOnTopStartsDownloadsWithoutTheUser) {
  struct Case {
    std::string top;
    std::string initiator;
    bool gesture;
    DownloadStarter expected;
  };
  const std::string product = "https://app.example.com/app";
  const std::vector<Case> cases = {
      {product, "https://app.example.com/app/x?y#z", false, DownloadStarter::kProduct},
      {product, "https://app.example.com/", false, DownloadStarter::kProduct},
      // A frame of another origin, by its origin or its full URL, on the product's page.
      {product, "https://localhost:8443/", false, DownloadStarter::kOther},
      {product, "https://app.example.com:8443/frame", false, DownloadStarter::kOther},
      {product, "http://app.example.com/frame", false, DownloadStarter::kOther},
      {product, "https://app.example.com.evil.test/", false, DownloadStarter::kOther},
      // A page of another host on top, even asking for the product's own files.
      {"https://evil.test/page", "https://evil.test/page", false, DownloadStarter::kOther},
      {"https://evil.test/page", product, false, DownloadStarter::kOther},
      // Nobody the engine names (a data: URL, a withheld referrer), or no document committed yet.
      {product, "", false, DownloadStarter::kOther},
      {product, "data:text/plain,x", false, DownloadStarter::kOther},
      {"", product, false, DownloadStarter::kOther},
      // The user's own click, wherever it was.
      {product, "https://localhost:8443/", true, DownloadStarter::kUser},
      {"https://evil.test/page", "", true, DownloadStarter::kUser},
  };
  for (const Case& c : cases) {
    DownloadRequest request = automatic(c.top, c.initiator);
    request.user_gesture = c.gesture;
    EXPECT_EQ(download_starter(kProduct, request), c.expected)
        << c.top << " " << c.initiator << " " << c.gesture;
  }
}

class DownloadBursts : public ::testing::Test {
 protected:
  // Asks with `request` and returns the answer, or nothing while it waits.
  std::optional<bool>& decide(const DownloadRequest& request = automatic()) {
    // The callback keeps a reference to this slot and may run long after decide() returns. Adding
    // to the end of a deque leaves its elements where they are, so earlier slots stay valid as
    // more downloads are asked for.
    auto& answer = answers_.emplace_back();
    requests_.decide(request, [&answer](bool allowed) {
      ASSERT_FALSE(answer.has_value()) << "answered twice";
      answer = allowed;
    });
    return answer;
  }
  // Moves only the test's clock; nothing sleeps, and requests_ sees the new time when it next
  // reads it.
  void later(std::chrono::seconds by) { now_ += by; }

  platform::FakePlatform fake_;
  DownloadRequests::Clock::time_point now_{};
  // Takes fake_ and reads now_ through the lambda, so both are declared before it.
  DownloadRequests requests_{fake_, kProduct, "Larkmoor", [this] { return now_; }};
  std::deque<std::optional<bool>> answers_;  // stable addresses
};

TEST_F(DownloadBursts, OneAutomaticDownloadIsSavedAndTheNextWithinAMinuteAsksOnceForThemAll) {
  EXPECT_THAT(decide(), Optional(true));
  // One second short of the limit: at 59 seconds the next download still belongs to the burst,
  // whereas the test below shows that 60 seconds does not.
  later(std::chrono::seconds(59));
  auto& second = decide();
  auto& third = decide();
  EXPECT_EQ(second, std::nullopt);
  EXPECT_EQ(third, std::nullopt);
  ASSERT_EQ(fake_.prompts.size(), 1U);
  const platform::UserPrompt& prompt = fake_.prompts[0].first;
  EXPECT_EQ(prompt.message, "app.example.com wants to download several files.");
  EXPECT_EQ(prompt.detail, "Your answer holds until you quit Larkmoor.");
  EXPECT_EQ(prompt.allow_label, "Allow");
  EXPECT_EQ(prompt.deny_label, "Block");
  EXPECT_THAT(fake_.calls, ElementsAre("ask_user main Downloads"));

  // The user's gesture and other origins are not held up by the question.
  DownloadRequest clicked = automatic("https://app.example.com/app", "https://localhost:8443/");
  clicked.user_gesture = true;
  EXPECT_THAT(decide(clicked), Optional(true));
  EXPECT_THAT(decide(automatic("https://app.example.com/app", "https://localhost:8443/")), Optional(false));

  // One answer settles both waiting downloads, and their slots, taken before the prompt was
  // answered, fill in place.
  fake_.prompts[0].second(PromptAnswer::kDeny);
  EXPECT_THAT(second, Optional(false));
  EXPECT_THAT(third, Optional(false));
  // The answer holds for the session, long after the burst.
  later(std::chrono::hours(5));
  EXPECT_THAT(decide(), Optional(false));
  EXPECT_EQ(fake_.prompts.size(), 1U);
}

TEST_F(DownloadBursts, AllowHoldsForTheSessionAndAClosedQuestionRefusesOnlyWhatWaited) {
  EXPECT_THAT(decide(), Optional(true));
  auto& waited = decide();
  ASSERT_EQ(fake_.prompts.size(), 1U);
  // Closing the question is neither Allow nor Block: the waiting download is refused, but no
  // answer is stored.
  fake_.prompts[0].second(PromptAnswer::kDismissed);
  EXPECT_THAT(waited, Optional(false));
  // Not remembered: the next download of the burst asks again, and Allow then holds.
  auto& again = decide();
  ASSERT_EQ(fake_.prompts.size(), 2U);
  fake_.prompts[1].second(PromptAnswer::kAllow);
  EXPECT_THAT(again, Optional(true));
  // The clock never moves in this test, so these all fall in the same burst and only the stored
  // Allow lets them through.
  for (int i = 0; i < 40; ++i) {
    EXPECT_THAT(decide(), Optional(true));
  }
  EXPECT_EQ(fake_.prompts.size(), 2U);
}

TEST_F(DownloadBursts, AMinuteApartEachIsTheFirstAndAFloodWaitsOnlyUpToTheBound) {
  EXPECT_THAT(decide(), Optional(true));
  // The gap is measured from the previous automatic download, and exactly 60 seconds is enough.
  // The three downloads fall at 0, 60 and 121 seconds, and none asks.
  later(std::chrono::seconds(60));
  EXPECT_THAT(decide(), Optional(true));
  later(std::chrono::seconds(61));
  EXPECT_THAT(decide(), Optional(true));
  EXPECT_TRUE(fake_.prompts.empty());

  std::vector<std::optional<bool>*> flood;
  // Still at 121 seconds, so the first of these already asks. Indexes 0 to kMaxWaiting - 1 wait,
  // and the last five are refused at once instead of growing the queue.
  for (std::size_t i = 0; i < DownloadRequests::kMaxWaiting + 5; ++i) {
    flood.push_back(&decide());
  }
  ASSERT_EQ(fake_.prompts.size(), 1U);
  for (std::size_t i = 0; i < flood.size(); ++i) {
    if (i < DownloadRequests::kMaxWaiting) {
      EXPECT_EQ(*flood[i], std::nullopt) << i;
    } else {
      EXPECT_THAT(*flood[i], Optional(false)) << i;
    }
  }
  // Only those that waited get this answer. The five refused ones have had theirs, and a second
  // call would fail the check in decide().
  fake_.prompts[0].second(PromptAnswer::kAllow);
  for (std::size_t i = 0; i < DownloadRequests::kMaxWaiting; ++i) {
    EXPECT_THAT(*flood[i], Optional(true)) << i;
  }
}

}  // namespace
}  // namespace larkmoor
