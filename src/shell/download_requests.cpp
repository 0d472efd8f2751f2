#include "shell/download_requests.hpp"

#include <memory>
#include <utility>

#include "app/app.hpp"
#include "assets/page_origin.hpp"
#include "base/url/url.hpp"

namespace larkmoor {
namespace {

// The host as a person reads it in the address bar: no scheme, the port only when it is not the default.
std::string display_host(std::string_view origin) {
  const auto url = url::parse(origin);
  if (!url) {
    return std::string(origin);
  }
  std::string host = url->host_serialized();
  if (const auto port = url->port()) {
    host += ':' + std::to_string(*port);
  }
  return host;
}

}  // namespace

DownloadStarter download_starter(std::string_view service_origin, const platform::DownloadRequest& request) {
  if (request.user_gesture) {
    return DownloadStarter::kUser;
  }
  // An empty URL has no origin: page_origin_of makes it "null", which is nobody's.
  const bool product_on_top = page_origin_of(request.top_document_url) == service_origin;
  const bool product_asked = page_origin_of(request.initiator_url) == service_origin;
  return product_on_top && product_asked ? DownloadStarter::kProduct : DownloadStarter::kOther;
}

platform::UserPrompt several_downloads_prompt(std::string_view product_name, std::string_view host) {
  platform::UserPrompt prompt;
  prompt.title = "Downloads";
  prompt.message = std::string(host) + " wants to download several files.";
  prompt.detail = "Your answer holds until you quit " + std::string(product_name) + ".";
  prompt.allow_label = "Allow";
  prompt.deny_label = "Block";
  return prompt;
}

DownloadRequests::DownloadRequests(platform::Platform& platform, std::string service_origin,
                                   std::string product_name, std::function<Clock::time_point()> now)
    : platform_(platform),
      service_origin_(std::move(service_origin)),
      host_(display_host(service_origin_)),
      product_name_(std::move(product_name)),
      now_(std::move(now)) {}

void DownloadRequests::decide(const platform::DownloadRequest& request, platform::DownloadAnswer answer) {
  switch (download_starter(service_origin_, request)) {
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
  if (const auto remembered = remembered_.find(host_); remembered != remembered_.end()) {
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
  waiting_.push_back(Pending{request.label, std::move(answer)});
  ask();
}

void DownloadRequests::ask() {
  if (asking_ || waiting_.empty()) {
    return;
  }
  asking_ = true;
  platform_.ask_user(waiting_.front().label, several_downloads_prompt(product_name_, host_),
                     [this](platform::PromptAnswer answer) {
                       asking_ = false;
                       const bool allowed = answer == platform::PromptAnswer::kAllow;
                       // A question closed without an answer refuses what waited; the next burst asks again.
                       if (answer != platform::PromptAnswer::kDismissed) {
                         remembered_.insert_or_assign(host_, allowed);
                       }
                       std::deque<Pending> answered = std::exchange(waiting_, {});
                       for (Pending& pending : answered) {
                         pending.answer(allowed);
                       }
                     });
}

void use_download_requests(AppBuilder& builder, platform::Platform& platform, std::string service_origin,
                           std::string product_name) {
  auto requests =
      std::make_shared<DownloadRequests>(platform, std::move(service_origin), std::move(product_name));
  builder.download_requests(
      [requests](const platform::DownloadRequest& request, platform::DownloadAnswer answer) {
        requests->decide(request, std::move(answer));
      });
}

}  // namespace larkmoor
