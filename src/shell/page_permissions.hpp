// What the product may use of the engine's features that a browser asks its user about (camera, microphone,
// notifications, ...), decided by one policy for every request the engine makes:
//
//   - only pages of the service host's own origin are granted anything; every other origin is denied without
//     asking (a frame of another origin asks under its own origin, or the engine's permissions policy stops
//     it before it asks);
//   - notifications are allowed from the start (the engine is told so before any page loads) and clipboard
//     reads are allowed: a user who installs the product's desktop application expects both, and the
//     desktop's own settings can silence notifications;
//   - camera, microphone and screen capture are asked in a prompt of the window, naming the host and what it
//     asks for; the answer holds until the shell ends;
//   - everything else (location, MIDI, storage access, pointer lock, ...) is denied.
//
// Threads: main thread only.
#pragma once

#include <deque>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace larkmoor {

class AppBuilder;

enum class PermissionDecision { kAllow, kDeny, kAsk };

// The rule for one permission asked by a page of `page_origin` (see page_origin_of), for a product served
// from `service_origin` ("https://host").
[[nodiscard]] PermissionDecision decide_page_permission(std::string_view service_origin,
                                                        std::string_view page_origin,
                                                        platform::PagePermission permission);

// The question put to the user when a page of `host` asks for `permissions` (camera, microphone, screen).
[[nodiscard]] platform::UserPrompt permission_prompt(std::string_view product_name, std::string_view host,
                                                     std::span<const platform::PagePermission> permissions);

class PagePermissions {
 public:
  // At most this many requests wait behind the one being asked; more are denied without asking.
  static constexpr std::size_t kMaxWaiting = 8;

  PagePermissions(platform::Platform& platform, std::string service_origin, std::string product_name);

  // Decides `request` and answers it: at once, from an answer the user gave before, or once the user has
  // answered the prompt. One prompt at a time; requests that need one meanwhile wait their turn.
  void decide(const platform::PermissionRequest& request, platform::PermissionAnswer answer);

  // How `permission` stands for pages of `page_origin`, as the next request would be answered: granted,
  // denied, or asked about.
  [[nodiscard]] platform::PermissionState state(std::string_view page_origin,
                                                platform::PagePermission permission) const;

  // The origins whose notifications the engine shows without asking.
  [[nodiscard]] std::vector<std::string> notification_origins() const { return {service_origin_}; }

 private:
  struct Pending {
    platform::PermissionRequest request;
    platform::PermissionAnswer answer;
  };
  // Answers `pending` from the policy and the remembered answers; false when the user must be asked.
  bool answer_without_asking(Pending& pending);
  void ask_next();

  platform::Platform& platform_;
  std::string service_origin_;
  std::string product_name_;
  std::map<platform::PagePermission, bool> remembered_;  // the user's answers for the service origin
  std::deque<Pending> waiting_;                          // the front one is being asked when asking_
  bool asking_ = false;
};

// Has `builder`'s application decide its pages' permission requests and queries with one PagePermissions for
// `service_origin`, kept for the life of the process.
void use_page_permissions(AppBuilder& builder, platform::Platform& platform, std::string service_origin,
                          std::string product_name);

}  // namespace larkmoor
