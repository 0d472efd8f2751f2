// Which downloads pages may start, decided by one policy for every download the engine is asked for:
//
//   - the user's own click or key press in the document that asks starts a download, wherever that
//     document comes from;
//   - without one, only the product may start a download: the window's top frame holds a document of the
//     product's origins (those of its configured URLs), and the document that asks is of one too. A frame of
//     another origin, a page of another host, or an asker the engine does not name (a data: URL, a withheld
//     referrer) starts nothing;
//   - one download the product starts without a gesture is saved; further ones within a minute of the last
//     wait for the user, asked in the window whether the host may download several files, and the answer
//     holds for the session. One question at a time; a few downloads wait for it, more are refused.
//
// Threads: main thread only.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace larkmoor {

class AppBuilder;

enum class DownloadStarter {
  kUser,     // the user's gesture in the document that asked
  kProduct,  // the product's own script
  kOther,    // anybody else, or nobody the engine names
};

// Who started `request`, for a product whose pages are of `product_origins` ("https://host[:port]").
[[nodiscard]] DownloadStarter download_starter(std::span<const std::string> product_origins,
                                               const platform::DownloadRequest& request);

// The question put to the user when the product at `host` starts download after download.
[[nodiscard]] platform::UserPrompt several_downloads_prompt(std::string_view product_name,
                                                            std::string_view host);

class DownloadRequests {
 public:
  using Clock = std::chrono::steady_clock;
  // Automatic downloads closer together than this make the second one ask.
  static constexpr Clock::duration kBurstWindow = std::chrono::minutes(1);
  // At most this many downloads wait behind the question; more are refused without asking.
  static constexpr std::size_t kMaxWaiting = 16;

  DownloadRequests(platform::Platform& platform, std::vector<std::string> product_origins,
                   std::string product_name, std::function<Clock::time_point()> now = Clock::now);

  // Decides `request` and answers it: at once, from the user's earlier answer, or once the user has answered.
  void decide(const platform::DownloadRequest& request, platform::DownloadAnswer answer);

 private:
  struct Pending {
    std::string label;
    std::string host;  // of the product page that asks, as the user reads it
    platform::DownloadAnswer answer;
  };
  void ask();

  platform::Platform& platform_;
  std::vector<std::string> product_origins_;
  std::string product_name_;
  std::function<Clock::time_point()> now_;
  std::map<std::string, bool, std::less<>> remembered_;  // by host: the user's answer for the session
  std::optional<Clock::time_point> last_automatic_;
  std::deque<Pending> waiting_;  // answered together once the user has answered
  bool asking_ = false;
};

// Has `builder`'s application decide its pages' downloads with one DownloadRequests for `product_origins`,
// kept for the life of the process.
void use_download_requests(AppBuilder& builder, platform::Platform& platform,
                           std::vector<std::string> product_origins, std::string product_name);

}  // namespace larkmoor
