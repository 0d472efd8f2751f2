// How a window gets its page back after the engine lost it: the rule for a crashed web process, which load
// failures mean "no network" and which "the service does not answer", and which URLs the shell may load again
// by itself. Pure logic, no engine: the backend feeds it the engine's events, the desktop's word on the
// network and the time.
//
//   CrashRule rule;
//   rule.on_crash(t0)         -> CrashStep::kReload        (the page is loaded again)
//   rule.on_crash(t0 + 10s)   -> CrashStep::kShowCrashPage (it crashed again within 30 s: stop and say so)
//   rule.rearm();                                          (the user asked to try again)
//   rule.on_crash(t0 + 20s)   -> CrashStep::kReload
//
// Thread-compatible; each window has a rule of its own.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/recovery_pages.hpp"

namespace larkmoor::platform {

enum class CrashStep {
  kReload,         // load the page it showed again
  kShowCrashPage,  // show the local page that says it stopped, with a way to try again
};

// A crashed (or killed) web process gets its page loaded again once. Another crash within kRetryWindow of
// that reload shows the crash page instead of looping; a crash later than that counts as a first crash again.
class CrashRule {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kRetryWindow = std::chrono::seconds(30);

  [[nodiscard]] CrashStep on_crash(Clock::time_point now);
  // The user asked for the page again: the next crash reloads it once more.
  void rearm() { last_reload_.reset(); }

 private:
  std::optional<Clock::time_point> last_reload_;
};

// Where a failed load's error comes from, as far as the rule needs to know (the engine's error domains).
enum class LoadErrorDomain {
  kIo,             // GIO's I/O errors (sockets)
  kResolver,       // GIO's name resolver
  kTls,            // GIO's TLS errors (handshake, protocol)
  kEngineNetwork,  // the engine's own network errors
  kEnginePolicy,   // the engine's policy errors (a load the shell or a download took over)
  kEnginePlugin,
  kEngineDownload,
  kOther,
};

// The error codes of those domains that the rule names, as the libraries number them (their ABI). The backend
// checks them against the libraries' headers at compile time.
namespace load_error {
inline constexpr int kIoCancelled = 19;
inline constexpr int kIoTimedOut = 24;
inline constexpr int kIoHostNotFound = 28;
inline constexpr int kIoHostUnreachable = 37;
inline constexpr int kIoNetworkUnreachable = 38;
inline constexpr int kIoConnectionRefused = 39;
inline constexpr int kIoProxyFailed = 40;
inline constexpr int kIoConnectionClosed = 44;
inline constexpr int kIoNotConnected = 45;
inline constexpr int kResolverNotFound = 0;
inline constexpr int kResolverTemporaryFailure = 1;
inline constexpr int kEngineNetworkTransport = 300;
inline constexpr int kEngineNetworkCancelled = 302;
inline constexpr int kEngineNetworkFailed = 399;
}  // namespace load_error

enum class LoadFailure {
  kRefused,  // the server's host answered and refused or dropped the connection: the network works
  kNetwork,  // the server could not be reached: the network's doing or the service's, the desktop tells which
  kNotSecure,  // the connection could not be made secure: never passed over, never tried again by itself
  kOther,      // not the network's doing (cancelled, taken over by a policy or a download, ...): left alone
};

[[nodiscard]] LoadFailure classify_load_failure(LoadErrorDomain domain, int code);

// The local page that stands in for a load that failed so, given whether the desktop's network monitor says
// there is a network; none for a failure the engine explains itself. A refusal proves a network whatever the
// monitor says (it may not know the way to the service, a loopback or a VPN).
[[nodiscard]] std::optional<RecoveryPageKind> page_for_failure(LoadFailure failure, bool network_available);

// An HTTP status by which a gateway in front of the service answers for it that the service did not: 502 Bad
// Gateway, 503 Service Unavailable, 504 Gateway Timeout. Such a response to the product's main document is
// the service not answering, like a refused connection.
[[nodiscard]] bool is_gateway_failure(unsigned status);

// The URL the shell may load again for a page that failed or crashed: `url` itself when it is an http or
// https URL, nothing otherwise (the shell's own schemes, about:, data:, ... are never loaded by a "try
// again").
[[nodiscard]] std::optional<std::string> retry_url(std::string_view url);

// The document URL under which a local recovery page stands in for `url`: the failed page's own when it is an
// http or https page (so the page counts as remote, like the one it replaces), about:blank for anything else,
// never one of the shell's local schemes.
[[nodiscard]] std::string recovery_document_url(std::string_view url);

}  // namespace larkmoor::platform
