// What an update endpoint answers: the release manifest, which download it offers this installation, and
// whether its version is an update at all.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/rfc3339.hpp"
#include "base/semver.hpp"

namespace larkmoor::updater {

struct PlatformEntry {
  std::string url;        // a URL text that parses
  std::string signature;  // base64 of a minisign signature file
};

struct ReleaseManifest {
  SemVer version;  // "version" (or "name"), leading "v"s dropped
  std::optional<std::string> notes;
  std::optional<DateTime> pub_date;
  // Static form: a download per platform key. Dynamic form (absent): `download` is the manifest's own.
  std::optional<std::map<std::string, PlatformEntry>> platforms;
  PlatformEntry download;
};

// The manifest, or what is wrong with it ("the `url` field was not set on the updater response").
[[nodiscard]] std::expected<ReleaseManifest, std::string> read_release_manifest(const nlohmann::json& value);

// Where this installation finds the platform keys of a static manifest.
struct PlatformKeys {
  std::optional<std::string> target;  // the check's "target" argument: then the only key looked up
  std::string os;                     // "linux"
  std::string arch;                   // "x86_64"
  std::string installer_kind;         // "app", "deb", ...
};

// The download offered to this installation: the dynamic form's own, the entry under the target, or under
// "<os>-<arch>-<kind>" then "<os>-<arch>".
[[nodiscard]] std::expected<PlatformEntry, std::string> choose_download(const ReleaseManifest& manifest,
                                                                        const PlatformKeys& keys);

// Whether `offered` is an update over `current`: newer (build metadata counts), or with `allow_downgrades`
// any other version.
[[nodiscard]] bool offers_update(const SemVer& current, const SemVer& offered, bool allow_downgrades);

}  // namespace larkmoor::updater
