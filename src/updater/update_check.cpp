/*
 * Runs an update check by asking the configured endpoints one at a time, in their listed order,
 * until one gives a decisive answer. ask turns each exchange into an Attempt, and check_for_update
 * acts on its outcome: stop with no update, stop with an error, take the manifest, or move on. The
 * chosen manifest then goes through platform choice and version comparison. What survives is
 * packed into a PendingUpdate that holds its own copies of the settings and request options, so a
 * later download does not need the arguments of the check.
 */
#include "updater/update_check.hpp"

#include <algorithm>
#include <utility>

#include "base/json_depth.hpp"
#include "updater/endpoint.hpp"
#include "updater/release_manifest.hpp"

namespace larkmoor::updater {
namespace {

// The same answer twice: `manifest` is what the check decides on, `raw` is the JSON it was read
// from, kept for the page.
struct Offer {
  ReleaseManifest manifest;
  nlohmann::json raw;
};

// One endpoint's answer: a manifest, "no update" (204), a reason to try the next endpoint (with or without a
// remembered error), or the end of the check.
struct Attempt {
  // kEnd comes with an error and kManifest with an offer, and check_for_update dereferences them
  // on that promise. kNext may come without an error.
  enum class Outcome { kManifest, kNoUpdate, kNext, kEnd } outcome = Outcome::kNext;
  std::optional<Offer> offer;
  std::optional<std::string> error;
};

Attempt ask(const url::Url& endpoint, const UpdaterSettings& settings, const CheckContext& context,
            const CheckOptions& options, const std::stop_token& stop) {
  using Outcome = Attempt::Outcome;
  // The target replaces only the operating-system word in the rendered endpoint; arch and
  // installer kind still come from the context.
  const auto rendered =
      render_endpoint(endpoint, EndpointValues{context.current_version, options.target.value_or(context.os),
                                               context.arch, context.installer_kind});
  // An endpoint that cannot be rendered ends the whole check, where a failed request only moves on
  // to the next endpoint.
  if (!rendered) {
    return {Outcome::kEnd, std::nullopt, rendered.error()};
  }
  HttpRequest request;
  request.url = rendered->serialize();
  request.headers = options.headers;
  // The check asks for JSON unless the page said otherwise; a later download asks for its own type.
  if (!has_header(request.headers, "Accept")) {
    request.headers.emplace_back("Accept", "application/json");
  }
  request.timeout = options.timeout;
  request.proxy = options.proxy;
  request.allow_http = settings.insecure_transport;
  request.accept_invalid_certs = settings.accept_invalid_certs;
  request.accept_invalid_hostnames = settings.accept_invalid_hostnames;
  request.max_body = kMaxManifestSize;
  request.stop = stop;
  const auto response = http_get(request);
  if (!response) {
    return {Outcome::kNext, std::nullopt, response.error()};
  }
  // Such a status leaves no error behind, so one remembered from an earlier endpoint still stands.
  if (response->status < 200 || response->status > 299) {
    return {Outcome::kNext, std::nullopt, std::nullopt};
  }
  // Tested before the body is looked at: a 204 has no content, and parsing an empty body would end
  // the check with an error.
  if (response->status == 204) {
    return {Outcome::kNoUpdate, std::nullopt, std::nullopt};
  }
  // The manifest's raw value is copied into the update and handed to the page: one nested deeper than the
  // bridge takes is refused before the reader builds it.
  if (json_nested_deeper_than(response->body, kMaxJsonDepth)) {
    return {Outcome::kEnd, std::nullopt,
            "the release JSON could not be read: arrays and objects nested deeper than " +
                std::to_string(kMaxJsonDepth) + " levels"};
  }
  // With exceptions turned off, the parser marks malformed input as a discarded value instead of
  // throwing.
  nlohmann::json raw = nlohmann::json::parse(response->body, nullptr, false);
  if (raw.is_discarded()) {
    return {Outcome::kEnd, std::nullopt, "the release JSON could not be read: expected a JSON value"};
  }
  // A body that is no JSON has ended the check above; JSON that is not a usable manifest only
  // moves on, with its error remembered.
  auto manifest = read_release_manifest(raw);
  if (!manifest) {
    return {Outcome::kNext, std::nullopt, manifest.error()};
  }
  return {Outcome::kManifest, Offer{*std::move(manifest), std::move(raw)}, std::nullopt};
}

}  // namespace

// The old headers go first because the comparison reads `name`, which the next line moves from.
// The new pair lands at the end, whatever place the old one had.
void set_header(HttpHeaders& headers, std::string name, std::string value) {
  std::erase_if(headers, [&](const auto& header) { return same_header_name(header.first, name); });
  headers.emplace_back(std::move(name), std::move(value));
}

bool has_header(const HttpHeaders& headers, std::string_view name) {
  return std::ranges::any_of(headers,
                             [&](const auto& header) { return same_header_name(header.first, name); });
}

std::expected<std::optional<PendingUpdate>, std::string> check_for_update(const UpdaterSettings& settings,
                                                                          const CheckContext& context,
                                                                          CheckOptions options,
                                                                          std::stop_token stop) {
  using Outcome = Attempt::Outcome;
  if (settings.endpoints.empty()) {
    return std::unexpected(std::string("Updater does not have any endpoints set."));
  }
  std::optional<std::string> last_error;
  std::optional<Offer> offer;
  for (const url::Url& endpoint : settings.endpoints) {
    Attempt attempt = ask(endpoint, settings, context, options, stop);
    if (attempt.outcome == Outcome::kNoUpdate) {
      return std::nullopt;
    }
    if (attempt.outcome == Outcome::kEnd) {
      return std::unexpected(*attempt.error);
    }
    if (attempt.outcome == Outcome::kManifest) {
      offer = std::move(attempt.offer);
      // An error from an earlier endpoint no longer matters once a later one gives a manifest;
      // left set, it would fail the check below.
      last_error.reset();
      break;
    }
    if (attempt.error) {
      // The latest error replaces the one before. If the first endpoint cannot be reached and the
      // second answers 500, the first one's error is what the check reports.
      last_error = std::move(attempt.error);
    }
  }
  if (last_error) {
    return std::unexpected(*last_error);
  }
  // Reached without an error only when every endpoint answered with a status outside 200 to 299.
  if (!offer) {
    return std::unexpected(std::string("Could not fetch a valid release JSON from the remote"));
  }
  const PlatformKeys keys{options.target, context.os, context.arch, context.installer_kind};
  // The download is chosen before the versions are compared, so a manifest without an entry for
  // this platform is an error even when its version is not newer.
  auto download = choose_download(offer->manifest, keys);
  if (!download) {
    return std::unexpected(download.error());
  }
  if (!offers_update(context.current_version, offer->manifest.version, options.allow_downgrades)) {
    return std::nullopt;
  }
  // ask added its default Accept to its own copy of the headers, so the ones moved here are still
  // as the page gave them.
  return PendingUpdate{context.current_version,        offer->manifest.version,    offer->manifest.pub_date,
                       offer->manifest.notes,          std::move(offer->raw),      std::move(download->url),
                       std::move(download->signature), std::move(options.headers), options.timeout,
                       std::move(options.proxy),       context.bundle_path,        settings};
}

nlohmann::json update_metadata(std::uint32_t rid, const PendingUpdate& update) {
  nlohmann::json metadata = nlohmann::json::object();
  metadata["rid"] = rid;
  metadata["currentVersion"] = update.current_version.to_string();
  metadata["version"] = update.version.to_string();
  // A missing date or missing notes become JSON null, so both keys are there in every answer.
  metadata["date"] = update.date ? nlohmann::json(format_rfc3339(*update.date)) : nlohmann::json();
  metadata["body"] = update.notes ? nlohmann::json(*update.notes) : nlohmann::json();
  metadata["rawJson"] = update.raw_json;
  return metadata;
}

}  // namespace larkmoor::updater
