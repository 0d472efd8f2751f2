/*
 * Plays the decisions that follow a failed page through tables of cases, from a crash or a load
 * error to the page shown and the address loaded again. The LoadFailure that classify_load_failure
 * returns is what page_for_failure takes, together with whether a network is available. CrashRule
 * keeps state between calls, so its cases are sequences of timed events, each sequence played
 * against a fresh rule. The other functions are called once per case and compared with one
 * expected value.
 */
#include "platform/page_recovery_policy.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace larkmoor::platform {

// Names in failure messages instead of bytes.
void PrintTo(CrashStep step, std::ostream* out) {
  *out << (step == CrashStep::kReload ? "kReload" : "kShowCrashPage");
}
// GoogleTest finds PrintTo through the namespace of the argument's type, so both overloads have to
// stay outside the unnamed namespace below. A value other than the three tested here prints as
// kOther.
void PrintTo(LoadFailure failure, std::ostream* out) {
  *out << (failure == LoadFailure::kRefused     ? "kRefused"
           : failure == LoadFailure::kNetwork   ? "kNetwork"
           : failure == LoadFailure::kNotSecure ? "kNotSecure"
                                                : "kOther");
}

namespace {

using namespace std::chrono_literals;
using Clock = CrashRule::Clock;

// One event of a window's life: a crash at `at` after the start, or the user's "try again".
struct Event {
  // Decides which call the event becomes: kCrash goes to on_crash with a time, kTryAgain to rearm,
  // which takes none.
  enum class Kind { kCrash, kTryAgain } kind;
  // Counted from the test's start point, not from the event before. For kTryAgain it only shows
  // the reader where the event falls in the sequence.
  Clock::duration at{};
  // The test dereferences this for a crash without checking it, so crash events should be built
  // with crash(), which requires a value. It stays empty for kTryAgain.
  std::optional<CrashStep> expected{};  // for a crash
};

Event crash(Clock::duration at, CrashStep expected) {
  return {Event::Kind::kCrash, at, expected};
}
Event try_again(Clock::duration at) {
  return {Event::Kind::kTryAgain, at};
}

// The thirty seconds run from the last reload, and showing the page does not move them. With a
// reload at 0 s and the page at 20 s, a crash at 40 s is 40 s after the reload and so reloads
// again, although the page came only 20 s before.
TEST(CrashRule, ReloadsOnceThenShowsThePageUntilThirtySecondsHavePassedOrTheUserTriesAgain) {
  constexpr auto kReload = CrashStep::kReload;
  constexpr auto kPage = CrashStep::kShowCrashPage;
  struct Case {
    const char* name;
    std::vector<Event> events;
  };
  // The limit itself still belongs to the window: a crash at 30 s shows the page, one at 30.001 s
  // reloads. That reload opens a new window, so the crash at 31 s, 0.999 s later, shows the page.
  // After rearm the time no longer matters: the crash at 7 s reloads although the last reload was
  // at 0 s.
  const Case cases[] = {
      {"a first crash reloads", {crash(0s, kReload)}},
      {"a second crash soon after shows the page", {crash(0s, kReload), crash(5s, kPage)}},
      {"exactly thirty seconds is still within", {crash(0s, kReload), crash(30s, kPage)}},
      {"just past thirty seconds is a first crash again",
       {crash(0s, kReload), crash(30s + 1ms, kReload), crash(31s, kPage)}},
      {"a minute later is a first crash again", {crash(0s, kReload), crash(60s, kReload), crash(70s, kPage)}},
      {"the window counts from the last reload, not from the page",
       {crash(0s, kReload), crash(20s, kPage), crash(40s, kReload), crash(45s, kPage)}},
      {"the page stays while crashes keep coming soon after the reload",
       {crash(0s, kReload), crash(1s, kPage), crash(2s, kPage), crash(29s, kPage)}},
      {"trying again re-arms the rule",
       {crash(0s, kReload), crash(5s, kPage), try_again(6s), crash(7s, kReload), crash(8s, kPage)}},
      {"trying again before any crash changes nothing",
       {try_again(0s), crash(1s, kReload), crash(2s, kPage)}},
  };
  // A made-up time point: the rule is told the time of each crash, so no case has to sleep or
  // depends on the real clock.
  const Clock::time_point start{std::chrono::hours(1000)};
  for (const Case& c : cases) {
    // One rule per case, because a reload remembered from the case before would make the first
    // crash here look like a second.
    CrashRule rule;
    for (std::size_t i = 0; i < c.events.size(); ++i) {
      const Event& event = c.events[i];
      if (event.kind == Event::Kind::kTryAgain) {
        rule.rearm();
      } else {
        // on_crash changes the rule as well as answering, so it has to run exactly once per event,
        // in order. The index in the message tells which event of the sequence went wrong.
        EXPECT_EQ(rule.on_crash(start + event.at), *event.expected) << c.name << ", event " << i;
      }
    }
  }
}

// Domain and code count together: the number of kIoConnectionRefused gives kRefused under kIo but
// kOther under kOther. For kTls two different codes both give kNotSecure.
TEST(ClassifyLoadFailure, OnlyFailuresToReachTheServerCountAsTheNetworkOrARefusal) {
  using enum LoadErrorDomain;
  namespace e = load_error;
  struct Case {
    LoadErrorDomain domain;
    int code;
    LoadFailure expected;
    const char* what;
  };
  // The rows with bare numbers check that a code not singled out falls to kOther even in a domain
  // where other codes mean the network, such as kIo with 14 or kResolver with 2. Cancelled loads
  // belong there too, so that stopping a load does not bring up a recovery page.
  const Case cases[] = {
      {kIo, e::kIoConnectionRefused, LoadFailure::kRefused, "connection refused"},
      {kIo, e::kIoConnectionClosed, LoadFailure::kRefused, "connection closed or reset"},
      {kResolver, e::kResolverNotFound, LoadFailure::kNetwork, "name not resolved"},
      {kResolver, e::kResolverTemporaryFailure, LoadFailure::kNetwork, "resolver temporarily failing"},
      {kIo, e::kIoTimedOut, LoadFailure::kNetwork, "timed out"},
      {kIo, e::kIoNetworkUnreachable, LoadFailure::kNetwork, "network unreachable"},
      {kIo, e::kIoHostUnreachable, LoadFailure::kNetwork, "host unreachable"},
      {kIo, e::kIoHostNotFound, LoadFailure::kNetwork, "host not found"},
      {kIo, e::kIoNotConnected, LoadFailure::kNetwork, "not connected"},
      {kIo, e::kIoProxyFailed, LoadFailure::kNetwork, "proxy failed"},
      {kEngineNetwork, e::kEngineNetworkTransport, LoadFailure::kNetwork, "engine: transport"},
      {kEngineNetwork, e::kEngineNetworkFailed, LoadFailure::kNetwork, "engine: network failed"},
      {kIo, e::kIoCancelled, LoadFailure::kOther, "I/O cancelled"},
      {kIo, 0, LoadFailure::kOther, "I/O failed, no more said"},
      {kIo, 14, LoadFailure::kOther, "permission denied"},
      {kIo, 41, LoadFailure::kOther, "proxy authentication failed: no use trying again by itself"},
      {kResolver, 2, LoadFailure::kOther, "resolver internal error"},
      {kEngineNetwork, e::kEngineNetworkCancelled, LoadFailure::kOther, "engine: cancelled"},
      {kEngineNetwork, 301, LoadFailure::kOther, "engine: unknown protocol"},
      {kEngineNetwork, 303, LoadFailure::kOther, "engine: file does not exist"},
      {kEnginePolicy, 102, LoadFailure::kOther, "interrupted by a policy decision or a download"},
      {kEnginePolicy, 101, LoadFailure::kOther, "cannot show the URI"},
      {kEnginePolicy, 103, LoadFailure::kOther, "restricted port"},
      {kEnginePlugin, 204, LoadFailure::kOther, "a plugin handles the load"},
      {kEngineDownload, 499, LoadFailure::kOther, "download network error"},
      {kOther, e::kIoConnectionRefused, LoadFailure::kOther, "another domain with the same number"},
      {kTls, 1, LoadFailure::kNotSecure, "TLS: miscellaneous"},
      {kTls, 4, LoadFailure::kNotSecure, "TLS: handshake"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classify_load_failure(c.domain, c.code), c.expected) << c.what;
  }
}

// The network flag changes the result for kNetwork alone. A refusal means that something answered,
// so it stays kServiceDown even when the monitor reports no network. No value means that no
// recovery page takes the place of what the engine does.
TEST(PageForFailure, TheNetworkMonitorTellsNoNetworkFromAServiceThatDoesNotAnswer) {
  using enum RecoveryPageKind;
  struct Case {
    LoadFailure failure;
    bool network_available;
    std::optional<RecoveryPageKind> expected;
    const char* what;
  };
  const Case cases[] = {
      {LoadFailure::kNetwork, false, kNoNetwork, "no network: not resolved, unreachable, timed out"},
      {LoadFailure::kNetwork, true, kServiceDown, "a network, and the service's host does not answer"},
      {LoadFailure::kRefused, true, kServiceDown, "refused"},
      {LoadFailure::kRefused, false, kServiceDown, "refused by a host the monitor does not know a way to"},
      {LoadFailure::kNotSecure, true, kNotSecure, "untrusted"},
      {LoadFailure::kNotSecure, false, kNotSecure, "untrusted, even without a network by the monitor"},
      {LoadFailure::kOther, true, std::nullopt, "cancelled and the like: the engine's"},
      {LoadFailure::kOther, false, std::nullopt, "the same without a network"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page_for_failure(c.failure, c.network_available), c.expected) << c.what;
  }
}

TEST(GatewayFailure, OnlyTheGatewaysOwnErrors) {
  for (const unsigned status : {502u, 503u, 504u}) {
    EXPECT_TRUE(is_gateway_failure(status)) << status;
  }
  // 501 and 505 sit right beside the accepted range and 500 and 599 lie further out, so a test for
  // any 5xx status would fail here.
  for (const unsigned status : {0u, 200u, 301u, 404u, 500u, 501u, 505u, 511u, 599u}) {
    EXPECT_FALSE(is_gateway_failure(status)) << status;
  }
}

// The two functions have to agree on each address: where retry_url gives one,
// recovery_document_url gives the same, and where it gives nothing, the document gets about:blank.
TEST(RetryUrl, OnlyHttpAndHttpsPagesAreLoadedAgain) {
  struct Case {
    const char* url;
    std::optional<std::string> retry;
    std::string document_url;
  };
  // An accepted address comes back parsed rather than copied: scheme and host turn to lower case,
  // while port, path, query and fragment are kept.
  const Case cases[] = {
      {"https://localhost/app", "https://localhost/app", "https://localhost/app"},
      {"https://localhost:8443/second?x=1#f", "https://localhost:8443/second?x=1#f",
       "https://localhost:8443/second?x=1#f"},
      {"http://example.com/", "http://example.com/", "http://example.com/"},
      {"HTTPS://LOCALHOST/app", "https://localhost/app", "https://localhost/app"},
      {"https://127.0.0.1:8443/second", "https://127.0.0.1:8443/second", "https://127.0.0.1:8443/second"},
      {"shell://localhost/index.html", std::nullopt, "about:blank"},
      {"ipc://localhost/x", std::nullopt, "about:blank"},
      {"about:blank", std::nullopt, "about:blank"},
      {"data:text/html,<b>x</b>", std::nullopt, "about:blank"},
      {"javascript:alert(1)", std::nullopt, "about:blank"},
      {"file:///etc/passwd", std::nullopt, "about:blank"},
      {"", std::nullopt, "about:blank"},
      {"not a url", std::nullopt, "about:blank"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(retry_url(c.url), c.retry) << c.url;
    EXPECT_EQ(recovery_document_url(c.url), c.document_url) << c.url;
  }
}

}  // namespace
}  // namespace larkmoor::platform
