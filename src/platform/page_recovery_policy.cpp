/*
 * Decides what a window shows after a crash or a failed load. An engine error goes through
 * classify_load_failure to a LoadFailure, which page_for_failure turns into a recovery page or
 * none. Only CrashRule keeps state, the time of its last reload; the rest are pure functions of
 * their arguments.
 */
#include "platform/page_recovery_policy.hpp"

#include "base/url/url.hpp"

namespace larkmoor::platform {

CrashStep CrashRule::on_crash(Clock::time_point now) {
  // The limit is inclusive: a crash exactly 30 s after the reload still shows the crash page. That
  // path leaves last_reload_ alone, so after a reload at 0 s and a crash at 10 s, one at 31 s
  // reloads again.
  if (last_reload_ && now - *last_reload_ <= kRetryWindow) {
    return CrashStep::kShowCrashPage;
  }
  last_reload_ = now;
  return CrashStep::kReload;
}

LoadFailure classify_load_failure(LoadErrorDomain domain, int code) {
  using namespace load_error;
  // The domain is checked first because codes have meaning only within it. Cancelled I/O, code 19,
  // lands in the default and is left alone.
  switch (domain) {
    case LoadErrorDomain::kIo:
      switch (code) {
        case kIoConnectionRefused:
        case kIoConnectionClosed:
          return LoadFailure::kRefused;
        case kIoTimedOut:
        case kIoHostNotFound:
        case kIoHostUnreachable:
        case kIoNetworkUnreachable:
        case kIoProxyFailed:
        case kIoNotConnected:
          return LoadFailure::kNetwork;
        default:
          return LoadFailure::kOther;
      }
    case LoadErrorDomain::kResolver:
      return code == kResolverNotFound || code == kResolverTemporaryFailure ? LoadFailure::kNetwork
                                                                            : LoadFailure::kOther;
    case LoadErrorDomain::kTls:
      return LoadFailure::kNotSecure;
    case LoadErrorDomain::kEngineNetwork:
      return code == kEngineNetworkTransport || code == kEngineNetworkFailed ? LoadFailure::kNetwork
                                                                             : LoadFailure::kOther;
    case LoadErrorDomain::kEnginePolicy:
    case LoadErrorDomain::kEnginePlugin:
    case LoadErrorDomain::kEngineDownload:
    case LoadErrorDomain::kOther:
      return LoadFailure::kOther;
  }
  // Reached only by a value outside the enumerators.
  return LoadFailure::kOther;
}

std::optional<RecoveryPageKind> page_for_failure(LoadFailure failure, bool network_available) {
  switch (failure) {
    case LoadFailure::kRefused:
      return RecoveryPageKind::kServiceDown;
    case LoadFailure::kNetwork:
      return network_available ? RecoveryPageKind::kServiceDown : RecoveryPageKind::kNoNetwork;
    case LoadFailure::kNotSecure:
      return RecoveryPageKind::kNotSecure;
    case LoadFailure::kOther:
      return std::nullopt;
  }
  return std::nullopt;
}

bool is_gateway_failure(unsigned status) {
  // Other server errors, such as 500, do not count.
  return status == 502 || status == 503 || status == 504;
}

std::optional<std::string> retry_url(std::string_view url) {
  const auto parsed = url::parse(url);
  if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https")) {
    return std::nullopt;
  }
  // Returns the parsed URL written out again, which may differ in spelling from the input; text
  // that does not parse gives nothing.
  return parsed->serialize();
}

std::string recovery_document_url(std::string_view url) {
  return retry_url(url).value_or("about:blank");
}

}  // namespace larkmoor::platform
