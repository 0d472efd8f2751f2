/*
 * Turns an endpoint's parsed JSON into a manifest, picks the download for one installation from
 * it, and judges whether its version counts as an update. The readers hand back an error text as a
 * value, and a failure in any of them fails the whole manifest. Reading also settles which of two
 * forms the manifest has: with a platforms map the top-level url and signature are ignored,
 * without one both are required. choose_download relies on that outcome, so it expects a manifest
 * that read_release_manifest returned.
 */
#include "updater/release_manifest.hpp"

#include <utility>

#include "base/url/url.hpp"
#include "updater/invalid_type.hpp"

namespace larkmoor::updater {
namespace {

using Failure = std::unexpected<std::string>;

// An optional text member; a present null counts as absent.
std::expected<std::optional<std::string>, std::string> text_member(const nlohmann::json& object,
                                                                   const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) {
    return std::optional<std::string>();
  }
  if (!found->is_string()) {
    return Failure(invalid_type(*found, "a string"));
  }
  return std::optional<std::string>(found->get<std::string>());
}

// Parsing serves only as a check: the text is returned as it was written, not as the parser would
// serialize it. Null is an error here, unlike in text_member.
std::expected<std::string, std::string> url_text(const nlohmann::json& value) {
  if (!value.is_string()) {
    return Failure(invalid_type(value, "a URL string"));
  }
  const auto& text = value.get_ref<const std::string&>();
  if (auto parsed = url::parse(text); !parsed) {
    return Failure(parsed.error().description);
  }
  return text;
}

std::expected<PlatformEntry, std::string> read_entry(const nlohmann::json& value) {
  if (!value.is_object()) {
    return Failure(invalid_type(value, "struct PlatformEntry"));
  }
  // operator[] on a const object needs the key to exist, so presence is tested first. A null url
  // passes this test and then fails in url_text as a wrong type.
  if (!value.contains("url")) {
    return Failure("missing field `url`");
  }
  auto link = url_text(value["url"]);
  if (!link) {
    return Failure(link.error());
  }
  auto signature = text_member(value, "signature");
  // Two layers are tested: the outer one fails on a wrong type, the inner one is empty when the
  // member is absent or null. Each case keeps its own error text.
  if (!signature || !*signature) {
    return Failure(signature ? "missing field `signature`" : signature.error());
  }
  return PlatformEntry{*std::move(link), **std::move(signature)};
}

// "name" is looked up only when the "version" key is absent. A "version" of null is a type error,
// not a reason to fall back.
std::expected<SemVer, std::string> read_version(const nlohmann::json& object) {
  const auto found = object.contains("version") ? object.find("version") : object.find("name");
  if (found == object.end()) {
    return Failure("missing field `version`");
  }
  if (!found->is_string()) {
    return Failure(invalid_type(*found, "a string"));
  }
  std::string_view text = found->get_ref<const std::string&>();
  // For a text that is empty or all "v" the search gives npos, which min turns into the text's
  // length, because removing more than the view holds is undefined. "v1.2.0" and "vv1.2.0" both
  // become "1.2.0"; "v" becomes an empty text for parse_semver to judge.
  text.remove_prefix(std::min(text.find_first_not_of('v'), text.size()));
  auto version = parse_semver(text);
  if (!version) {
    return Failure(version.error().message);
  }
  return *std::move(version);
}

// No value and an empty map mean different things to the caller: the first selects the dynamic
// form, the second is a static manifest in which no platform key can be found.
std::expected<std::optional<std::map<std::string, PlatformEntry>>, std::string> read_platforms(
    const nlohmann::json& object) {
  const auto found = object.find("platforms");
  if (found == object.end() || found->is_null()) {
    return std::nullopt;
  }
  if (!found->is_object()) {
    return Failure(invalid_type(*found, "a map"));
  }
  std::map<std::string, PlatformEntry> platforms;
  for (const auto& [key, value] : found->items()) {
    auto entry = read_entry(value);
    if (!entry) {
      // One bad entry rejects the manifest, even if it belongs to a platform this installation
      // would not look up.
      return Failure(entry.error());
    }
    platforms.emplace(key, *std::move(entry));
  }
  return platforms;
}

std::string quoted_list(const std::string& first, const std::string& second) {
  return "[\"" + first + "\", \"" + second + "\"]";
}

}  // namespace

std::expected<ReleaseManifest, std::string> read_release_manifest(const nlohmann::json& value) {
  if (!value.is_object()) {
    return Failure(invalid_type(value, "struct RemoteRelease"));
  }
  ReleaseManifest manifest;
  // All four members are read before any result is tested, so the order of the tests below settles
  // which error is reported when several are bad: version, notes, pub_date, platforms.
  auto version = read_version(value);
  auto notes = text_member(value, "notes");
  auto date = text_member(value, "pub_date");
  auto platforms = read_platforms(value);
  if (!version || !notes || !date || !platforms) {
    return Failure(!version ? version.error()
                   : !notes ? notes.error()
                   : !date  ? date.error()
                            : platforms.error());
  }
  manifest.version = *std::move(version);
  manifest.notes = *std::move(notes);
  if (*date) {
    auto parsed = parse_rfc3339(**date);
    if (!parsed) {
      return Failure("invalid value for `pub_date`: " + parsed.error().message);
    }
    manifest.pub_date = *parsed;
  }
  manifest.platforms = *std::move(platforms);
  if (manifest.platforms) {
    // `download` keeps its empty strings in this form; choose_download does not read it while
    // `platforms` is set.
    return manifest;
  }
  if (!value.contains("url") || value["url"].is_null()) {
    return Failure("the `url` field was not set on the updater response");
  }
  auto link = url_text(value["url"]);
  auto signature = text_member(value, "signature");
  if (!link || !signature) {
    return Failure(!link ? link.error() : signature.error());
  }
  if (!*signature) {
    return Failure("the `signature` field was not set on the updater response");
  }
  manifest.download = PlatformEntry{*std::move(link), **std::move(signature)};
  return manifest;
}

std::expected<PlatformEntry, std::string> choose_download(const ReleaseManifest& manifest,
                                                          const PlatformKeys& keys) {
  if (!manifest.platforms) {
    return manifest.download;
  }
  const auto& platforms = *manifest.platforms;
  // A given target gets no fallback: if its key is missing, the os and arch keys are not tried.
  if (keys.target) {
    const auto entry = platforms.find(*keys.target);
    if (entry == platforms.end()) {
      return Failure("the platform `" + *keys.target + "` was not found in the response `platforms` object");
    }
    return entry->second;
  }
  const std::string general = keys.os + "-" + keys.arch;
  const std::string specific = general + "-" + keys.installer_kind;
  // The more specific key wins. With os "linux", arch "x86_64" and kind "deb", "linux-x86_64-deb"
  // is tried first, then "linux-x86_64".
  for (const std::string& key : {specific, general}) {
    if (const auto entry = platforms.find(key); entry != platforms.end()) {
      return entry->second;
    }
  }
  return Failure("None of the fallback platforms `" + quoted_list(specific, general) +
                 "` were found in the response `platforms` object");
}

// The sign of the comparison decides. With 1.3.0 installed and 1.2.0 offered it is negative, which
// is an update only when downgrades are allowed; an equal version is not an update either way.
bool offers_update(const SemVer& current, const SemVer& offered, bool allow_downgrades) {
  const auto order = compare_with_build(offered, current);
  return allow_downgrades ? order != 0 : order > 0;
}

}  // namespace larkmoor::updater
