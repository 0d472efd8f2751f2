// What the product may use of the engine's features that a browser asks its user about (camera, microphone,
// notifications, ...), decided by one policy for every request the engine makes:
//
//   - only pages of the product's own origins (those of its start and panel pages, port included) are
//     granted anything; every other origin is denied without asking. The engine names no frame in a
//     request: it is judged as the top document's, so the platform forwards a clipboard read only when it
//     can tell that the top document asks (see PermissionRequest), and the engine's permissions policy stops
//     frames of other origins before they ask for the rest;
//   - notifications are allowed from the start (the engine is told so before any page loads) and clipboard
//     reads are allowed: a user who installs the product's desktop application expects both, and the
//     desktop's own settings can silence notifications;
//   - camera, microphone and screen capture are asked in a prompt of the window, naming the host and the
//     devices the engine says it asks for; the answer holds until the shell ends, or until the user changes
//     it from the window (the indicator it shows while a device is in use). A prompt goes, refusing its
//     request without remembering, when the page that asked goes: its window commits a document of another
//     origin or closes;
//   - everything else (location, MIDI, storage access, pointer lock, ...) is denied.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace larkmoor {

class AppBuilder;

enum class PermissionDecision { kAllow, kDeny, kAsk };

// The product's origins: those of its start and panel pages ("https://host" or "https://host:port"), each
// once, the start page's first.
[[nodiscard]] std::vector<std::string> product_origins(std::string_view main_url, std::string_view panel_url);

// The rule for one permission asked by a page of `page_origin` (see page_origin_of), for a product served
// from `product_origins`.
[[nodiscard]] PermissionDecision decide_page_permission(std::span<const std::string> product_origins,
                                                        std::string_view page_origin,
                                                        platform::PagePermission permission);

// The question put to the user when a page of `host` asks for `permissions` (camera, microphone, screen).
[[nodiscard]] platform::UserPrompt permission_prompt(std::string_view product_name, std::string_view host,
                                                     std::span<const platform::PagePermission> permissions);

class PagePermissions {
 public:
  // At most this many requests wait for the user's answer, the one being asked included; more are denied
  // without asking.
  static constexpr std::size_t kMaxWaiting = 8;

  PagePermissions(platform::Platform& platform, std::vector<std::string> product_origins,
                  std::string product_name);

  // Decides `request` and answers it: at once, from an answer the user gave before, or once the user has
  // answered the prompt. One prompt at a time; requests that need one meanwhile wait their turn.
  void decide(const platform::PermissionRequest& request, platform::PermissionAnswer answer);

  // How `permission` stands for pages of `page_origin`, as the next request would be answered: granted,
  // denied, or asked about.
  [[nodiscard]] platform::PermissionState state(std::string_view page_origin,
                                                platform::PagePermission permission) const;

  // Takes the user's new answer for a device from the window, for the rest of the session: only for the
  // product's pages, and only for what they are asked about (camera, microphone, screen).
  void change(const platform::PermissionChange& change);

  // Withdraws what the page of `event`'s window asked when that page has gone: the window committed a
  // document of another origin, or closed. Its prompt goes and its requests are refused; nothing of it is
  // remembered.
  void page_changed(const platform::WindowEvent& event);

  // The origins whose notifications the engine shows without asking.
  [[nodiscard]] const std::vector<std::string>& notification_origins() const { return product_origins_; }

 private:
  struct Pending {
    platform::PermissionRequest request;
    platform::PermissionAnswer answer;
  };
  // Answers `pending` from the policy and the remembered answers; false when the user must be asked.
  bool answer_without_asking(Pending& pending);
  void ask_next();

  platform::Platform& platform_;
  std::vector<std::string> product_origins_;
  std::string product_name_;
  std::map<platform::PagePermission, bool> remembered_;  // the user's answers for the product's origins
  std::deque<Pending> waiting_;  // at most kMaxWaiting; the front one is being asked when asking_
  bool asking_ = false;
  platform::PromptId prompt_ = 0;   // the one up while asking_
  std::uint64_t prompt_round_ = 0;  // counts the prompts put
};

// Has `builder`'s application decide its pages' permission requests and queries with one PagePermissions for
// `product_origins`, kept for the life of the process.
void use_page_permissions(AppBuilder& builder, platform::Platform& platform,
                          std::vector<std::string> product_origins, std::string product_name);

}  // namespace larkmoor
