// The small local pages a window shows in place of a page it lost: its web process stopped twice in a short
// time, there is no network, the service does not answer, or the connection is not private. Each is one
// self-contained HTML document (inline style, no script, no external resources, a content security policy
// that allows nothing else) that names the product in a few plain words, in the user's language, and offers
// the one action that can help: "Try again" (none on the not-private page, where trying again cannot help),
// or "Copy details" there.
//
// Actions are buttons of GET forms whose submission names the action (recovery_action), so that they work
// from the keyboard and read as buttons to assistive technology. The backend never follows a submission: it
// takes it as the action and, for "try again", loads the URL it keeps itself. Everything from outside (URL,
// host, the engine's words for the failure) goes through escape_html.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkmoor::platform {

enum class RecoveryPageKind {
  kCrashed,      // the web process stopped again soon after the page was reloaded
  kNoNetwork,    // the load failed, and the desktop says there is no network: tried again when it returns
  kServiceDown,  // the service did not answer (refused, timed out, not resolved, a gateway's error): tried
                 // again by itself, ever less often
  kNotSecure,    // the connection could not be made secure (an untrusted certificate, a failed handshake)
};

// What one drawing of a page says.
struct RecoveryPage {
  RecoveryPageKind kind = RecoveryPageKind::kServiceDown;
  std::string_view application_name;  // the product's name, as the pages give it
  std::string_view page_url;          // the URL that failed or crashed
  // An attempt of the shell's to load the page is under way: the page says so and offers nothing to press.
  bool trying = false;
  // The page stands for an attempt that failed once more (the user's or the shell's own).
  bool failed_again = false;
  // When the service page tries again by itself.
  std::optional<std::chrono::seconds> next_try;
  // The engine's (or the gateway's) words for the failure, shown small; from outside, bounded here.
  std::string_view detail;
  // The not-private page: its details are on the clipboard now.
  bool details_copied = false;
};

// The document for `page`.
[[nodiscard]] std::string recovery_page(const RecoveryPage& page);

enum class RecoveryAction {
  kTryAgain,
  kCopyDetails,
};

// The action a local page's form asked for, from the URL its submission navigates to; none for any other
// navigation.
[[nodiscard]] std::optional<RecoveryAction> recovery_action(std::string_view submitted_url);

// When the next attempt comes, in words: "Trying again in 20 seconds", "Trying again in 3 minutes".
[[nodiscard]] std::string next_try_text(std::chrono::seconds wait);

// A gateway's error for the service, in words, for a page's detail line.
[[nodiscard]] std::string gateway_failure_text(unsigned status);

// What the not-private page's "Copy details" puts on the clipboard, one "Label: value" line each; empty
// values are left out.
struct CertificateDetails {
  std::string_view host;
  std::string_view url;
  std::vector<std::string> problems;  // in words, each
  std::string_view fingerprint;       // SHA-256 of the certificate, hex
  std::string_view issuer;
  std::string_view subject;
  std::string_view valid_from;
  std::string_view valid_until;
};
[[nodiscard]] std::string certificate_details_text(const CertificateDetails& details);

// The host of `page_url` as the pages name it, or the whole text when it has none.
[[nodiscard]] std::string page_host(std::string_view page_url);

}  // namespace larkmoor::platform
