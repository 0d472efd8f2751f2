// One update check: ask the endpoints in turn for a release manifest, choose this installation's download,
// and decide whether the offered version is an update.
//
//   auto pending = check_for_update(settings, context, options, stop);   // nullopt: no update
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>

#include <nlohmann/json.hpp>

#include "base/rfc3339.hpp"
#include "base/semver.hpp"
#include "updater/http_client.hpp"
#include "updater/updater_settings.hpp"

namespace larkmoor::updater {

// The most a manifest may be; anything longer is no manifest.
inline constexpr std::uint64_t kMaxManifestSize = std::uint64_t{1} << 20;

// What describes the running installation to the endpoints.
struct CheckContext {
  SemVer current_version;
  std::string os;              // "linux"
  std::string arch;            // "x86_64"
  std::string installer_kind;  // "app", "deb", ...
  std::string bundle_path;     // the directory an installation replaces
};

// The page's arguments to a check.
struct CheckOptions {
  HttpHeaders headers;  // a later pair with a name replaces an earlier one
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::string> proxy;   // a URL that parses
  std::optional<std::string> target;  // replaces the operating-system word, and is the only platform key
  bool allow_downgrades = false;
};

// An offered update: everything a download and an installation need later.
struct PendingUpdate {
  SemVer current_version;
  SemVer version;
  std::optional<DateTime> date;
  std::optional<std::string> notes;
  nlohmann::json raw_json;
  std::string download_url;
  std::string signature;
  HttpHeaders headers;  // the page's headers of the check (without the check's own default Accept)
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::string> proxy;
  std::string bundle_path;
  UpdaterSettings settings;
};

// The update, nothing (the endpoint answered 204, or the version is no update), or the error's text.
[[nodiscard]] std::expected<std::optional<PendingUpdate>, std::string> check_for_update(
    const UpdaterSettings& settings, const CheckContext& context, CheckOptions options,
    std::stop_token stop = {});

// What the page gets for an offered update stored under `rid`: rid, currentVersion, version, date, body,
// rawJson.
[[nodiscard]] nlohmann::json update_metadata(std::uint32_t rid, const PendingUpdate& update);

// Sets `name` to `value`, replacing any header of that name (names compare without case).
void set_header(HttpHeaders& headers, std::string name, std::string value);
// Whether a header of that name is there.
[[nodiscard]] bool has_header(const HttpHeaders& headers, std::string_view name);

}  // namespace larkmoor::updater
