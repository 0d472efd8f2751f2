#include "shell/download_requests.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "app/app.hpp"
#include "assets/page_origin.hpp"
#include "base/translation.hpp"

namespace larkmoor {
DownloadStarter download_starter(std::span<const std::string> product_origins,
                                 const platform::DownloadRequest& request) {
  if (request.user_gesture) {
    return DownloadStarter::kUser;
  }
  // An empty URL has no origin: page_origin_of makes it "null", which is nobody's.
  const auto is_product = [&](const std::string& url) {
    return std::ranges::find(product_origins, page_origin_of(url)) != product_origins.end();
  };
  const bool product_on_top = is_product(request.top_document_url);
  const bool product_asked = is_product(request.initiator_url);
  return product_on_top && product_asked ? DownloadStarter::kProduct : DownloadStarter::kOther;
}

platform::UserPrompt several_downloads_prompt(std::string_view product_name, std::string_view host) {
  platform::UserPrompt prompt;
  prompt.title = tr("Downloads");
  prompt.message = fill(tr("{host} wants to download several files."), {{"host", host}});
  prompt.detail = fill(tr("Your answer holds until you quit {product}."), {{"product", product_name}});
  prompt.allow_label = tr("Allow");
  prompt.deny_label = tr("Block");
  return prompt;
}

DownloadRequests::DownloadRequests(platform::Platform& platform, std::vector<std::string> product_origins,
                                   std::string product_name, std::function<Clock::time_point()> now)
    : platform_(platform),
      product_origins_(std::move(product_origins)),
      product_name_(std::move(product_name)),
      now_(std::move(now)) {}

void DownloadRequests::decide(const platform::DownloadRequest& request, platform::DownloadAnswer answer) {
  switch (download_starter(product_origins_, request)) {
    case DownloadStarter::kUser:
      answer(true);
      return;
    case DownloadStarter::kOther:
      answer(false);
      return;
    case DownloadStarter::kProduct:
      break;
  }
  const Clock::time_point now = now_();
  const bool in_burst = last_automatic_ && now - *last_automatic_ < kBurstWindow;
  last_automatic_ = now;
  std::string host = display_host(page_origin_of(request.top_document_url));
  if (const auto remembered = remembered_.find(host); remembered != remembered_.end()) {
    answer(remembered->second);
    return;
  }
  if (!in_burst && !asking_) {
    answer(true);
    return;
  }
  if (waiting_.size() >= kMaxWaiting) {
    answer(false);
    return;
  }
  waiting_.push_back(Pending{request.label, std::move(host), std::move(answer)});
  ask();
}

void DownloadRequests::ask() {
  if (asking_ || waiting_.empty()) {
    return;
  }
  asking_ = true;
  const Pending& front = waiting_.front();
  platform_.ask_user(front.label, several_downloads_prompt(product_name_, front.host),
                     [this, host = front.host](platform::PromptAnswer answer) {
                       asking_ = false;
                       const bool allowed = answer == platform::PromptAnswer::kAllow;
                       // A question closed without an answer refuses what waited; the next burst asks again.
                       if (answer != platform::PromptAnswer::kDismissed) {
                         remembered_.insert_or_assign(host, allowed);
                       }
                       std::deque<Pending> answered = std::exchange(waiting_, {});
                       for (Pending& pending : answered) {
                         pending.answer(allowed);
                       }
                     });
}

void use_download_requests(AppBuilder& builder, platform::Platform& platform,
                           std::vector<std::string> product_origins, std::string product_name) {
  auto requests =
      std::make_shared<DownloadRequests>(platform, std::move(product_origins), std::move(product_name));
  builder.download_requests(
      [requests](const platform::DownloadRequest& request, platform::DownloadAnswer answer) {
        requests->decide(request, std::move(answer));
      });
}

}  // namespace larkmoor
