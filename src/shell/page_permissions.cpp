#include "shell/page_permissions.hpp"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "assets/page_origin.hpp"
#include "base/translation.hpp"

namespace larkmoor {
namespace {

using platform::PagePermission;

bool is_capture(PagePermission permission) {
  return permission == PagePermission::kCamera || permission == PagePermission::kMicrophone ||
         permission == PagePermission::kScreen;
}

}  // namespace

std::vector<std::string> product_origins(std::string_view main_url, std::string_view panel_url) {
  std::vector<std::string> origins{page_origin_of(main_url)};
  if (std::string panel = page_origin_of(panel_url); panel != origins.front()) {
    origins.push_back(std::move(panel));
  }
  // An opaque origin ("null") is every unparsable page's: it must grant nothing.
  std::erase(origins, "null");
  return origins;
}

PermissionDecision decide_page_permission(std::span<const std::string> product_origins,
                                          std::string_view page_origin, PagePermission permission) {
  if (std::ranges::find(product_origins, page_origin) == product_origins.end()) {
    return PermissionDecision::kDeny;
  }
  switch (permission) {
    case PagePermission::kNotifications:
    case PagePermission::kClipboardRead:
      return PermissionDecision::kAllow;
    case PagePermission::kCamera:
    case PagePermission::kMicrophone:
    case PagePermission::kScreen:
      return PermissionDecision::kAsk;
    default:
      return PermissionDecision::kDeny;
  }
}

platform::UserPrompt permission_prompt(std::string_view product_name, std::string_view host,
                                       std::span<const PagePermission> permissions) {
  const auto asks = [&](PagePermission permission) {
    return std::ranges::count(permissions, permission) > 0;
  };
  // Whole sentences for each combination: a translation cannot be put together from "and" and commas.
  struct Wording {
    bool screen;
    bool camera;
    bool microphone;
    const char* title;
    const char* message;
  };
  static constexpr Wording kWordings[] = {
      // TRANSLATORS: a prompt's title, naming the devices a page asks for; {host} is the page's host name.
      {false, true, false, tr_noop("Camera"), tr_noop("{host} wants to use your camera.")},
      {false, false, true, tr_noop("Microphone"), tr_noop("{host} wants to use your microphone.")},
      {false, true, true, tr_noop("Camera and microphone"),
       tr_noop("{host} wants to use your camera and microphone.")},
      {true, false, false, tr_noop("Screen sharing"), tr_noop("{host} wants to share your screen.")},
      {true, false, true, tr_noop("Screen sharing and microphone"),
       tr_noop("{host} wants to share your screen and use your microphone.")},
      {true, true, false, tr_noop("Screen sharing and camera"),
       tr_noop("{host} wants to share your screen and use your camera.")},
      {true, true, true, tr_noop("Screen sharing, camera and microphone"),
       tr_noop("{host} wants to share your screen and use your camera and microphone.")},
  };
  const bool screen = asks(PagePermission::kScreen);
  const bool camera = asks(PagePermission::kCamera);
  const bool microphone = asks(PagePermission::kMicrophone);
  platform::UserPrompt prompt;
  const auto* wording = std::ranges::find_if(kWordings, [&](const Wording& w) {
    return w.screen == screen && w.camera == camera && w.microphone == microphone;
  });
  if (wording != std::end(kWordings)) {
    prompt.title = tr(wording->title);
    prompt.message = fill(tr(wording->message), {{"host", host}});
  }
  prompt.detail = fill(tr("Your answer holds until you quit {product}."), {{"product", product_name}});
  prompt.allow_label = tr("Allow");
  prompt.deny_label = tr("Block");
  return prompt;
}

PagePermissions::PagePermissions(platform::Platform& platform, std::vector<std::string> product_origins,
                                 std::string product_name)
    : platform_(platform),
      product_origins_(std::move(product_origins)),
      product_name_(std::move(product_name)) {}

void PagePermissions::decide(const platform::PermissionRequest& request, platform::PermissionAnswer answer) {
  Pending pending{request, std::move(answer)};
  if (answer_without_asking(pending)) {
    return;
  }
  if (waiting_.size() >= kMaxWaiting) {
    pending.answer(false);
    return;
  }
  waiting_.push_back(std::move(pending));
  ask_next();
}

platform::PermissionState PagePermissions::state(std::string_view page_origin,
                                                 PagePermission permission) const {
  switch (decide_page_permission(product_origins_, page_origin, permission)) {
    case PermissionDecision::kAllow:
      return platform::PermissionState::kGranted;
    case PermissionDecision::kDeny:
      return platform::PermissionState::kDenied;
    case PermissionDecision::kAsk:
      break;
  }
  const auto remembered = remembered_.find(permission);
  if (remembered == remembered_.end()) {
    return platform::PermissionState::kPrompt;
  }
  return remembered->second ? platform::PermissionState::kGranted : platform::PermissionState::kDenied;
}

bool PagePermissions::answer_without_asking(Pending& pending) {
  const std::string origin = page_origin_of(pending.request.page_url);
  bool unanswered = false;
  for (const PagePermission permission : pending.request.permissions) {
    const PermissionDecision decision = decide_page_permission(product_origins_, origin, permission);
    if (decision == PermissionDecision::kDeny) {
      pending.answer(false);
      return true;
    }
    if (decision == PermissionDecision::kAsk) {
      const auto remembered = remembered_.find(permission);
      if (remembered != remembered_.end() && !remembered->second) {
        pending.answer(false);
        return true;
      }
      unanswered = unanswered || remembered == remembered_.end();
    }
  }
  if (unanswered) {
    return false;
  }
  pending.answer(!pending.request.permissions.empty());
  return true;
}

void PagePermissions::ask_next() {
  while (!asking_ && !waiting_.empty()) {
    // An answer given meanwhile may cover the next request already.
    if (answer_without_asking(waiting_.front())) {
      waiting_.pop_front();
      continue;
    }
    const platform::PermissionRequest& request = waiting_.front().request;
    std::vector<PagePermission> asked;
    std::ranges::copy_if(request.permissions, std::back_inserter(asked), [this](PagePermission permission) {
      return is_capture(permission) && !remembered_.contains(permission);
    });
    asking_ = true;
    const std::uint64_t round = ++prompt_round_;
    const platform::PromptId id = platform_.ask_user(
        request.label, permission_prompt(product_name_, display_host(request.page_url), asked),
        [this, asked](platform::PromptAnswer answer) {
          Pending done = std::move(waiting_.front());
          waiting_.pop_front();
          asking_ = false;
          // A prompt closed without an answer refuses this request only; the next one asks
          // again.
          if (answer == platform::PromptAnswer::kDismissed) {
            done.answer(false);
          } else {
            for (const PagePermission permission : asked) {
              remembered_.insert_or_assign(permission, answer == platform::PromptAnswer::kAllow);
            }
            (void)answer_without_asking(done);
          }
          ask_next();
        });
    // A platform may answer before it returns, and the next prompt may be up already.
    if (round == prompt_round_) {
      prompt_ = id;
    }
  }
}

void PagePermissions::change(const platform::PermissionChange& change) {
  const std::string origin = page_origin_of(change.page_url);
  // Only what the user is asked about can be changed, and only for the pages that may be granted it.
  if (!is_capture(change.permission) ||
      decide_page_permission(product_origins_, origin, change.permission) != PermissionDecision::kAsk) {
    return;
  }
  remembered_.insert_or_assign(change.permission, change.allowed);
}

void PagePermissions::page_changed(const platform::WindowEvent& event) {
  using Kind = platform::WindowEvent::Kind;
  if (event.kind != Kind::kDocumentCommitted && event.kind != Kind::kDestroyed) {
    return;
  }
  const std::string origin = event.kind == Kind::kDestroyed ? std::string() : page_origin_of(event.url);
  const auto gone = [&](const Pending& pending) {
    return pending.request.label == event.label &&
           (event.kind == Kind::kDestroyed || page_origin_of(pending.request.page_url) != origin);
  };
  // Those behind the prompt first: withdrawing it asks the next one at once.
  std::vector<platform::PermissionAnswer> refused;
  for (auto pending = waiting_.begin() + (asking_ ? 1 : 0); pending != waiting_.end();) {
    if (gone(*pending)) {
      refused.push_back(std::move(pending->answer));
      pending = waiting_.erase(pending);
    } else {
      ++pending;
    }
  }
  for (const platform::PermissionAnswer& answer : refused) {
    answer(false);
  }
  if (asking_ && gone(waiting_.front())) {
    platform_.withdraw_prompt(prompt_);  // answered as dismissed: refused, not remembered
  }
}

void use_page_permissions(AppBuilder& builder, platform::Platform& platform,
                          std::vector<std::string> product_origins, std::string product_name) {
  auto permissions =
      std::make_shared<PagePermissions>(platform, std::move(product_origins), std::move(product_name));
  builder.permission_requests(
      [permissions](const platform::PermissionRequest& request, platform::PermissionAnswer answer) {
        permissions->decide(request, std::move(answer));
      },
      [permissions](std::string_view origin, PagePermission permission) {
        return permissions->state(origin, permission);
      },
      permissions->notification_origins());
  builder.permission_changes(
      [permissions](const platform::PermissionChange& change) { permissions->change(change); });
  builder.window_events(
      [permissions](const platform::WindowEvent& event) { permissions->page_changed(event); });
}

}  // namespace larkmoor
