#include "base/url/url.hpp"

#include <array>
#include <cassert>
#include <utility>

namespace larkmoor::url {
namespace {

struct SpecialScheme {
  std::string_view scheme;
  std::optional<std::uint16_t> default_port;
};

constexpr std::array<SpecialScheme, 6> kSpecialSchemes = {{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  for (const SpecialScheme& special : kSpecialSchemes) {
    if (special.scheme == scheme)
      return true;
  }
  return false;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  for (const SpecialScheme& special : kSpecialSchemes) {
    if (special.scheme == scheme)
      return special.default_port;
  }
  return std::nullopt;
}

Url::Url(UrlRecord record) : record_(std::move(record)) {
  // The combinations the parser can produce (https://url.spec.whatwg.org/#url-representation).
  assert(!record_.scheme.empty());
  assert(!has_opaque_path() || !record_.host);
  assert(!is_special() || !has_opaque_path());
  assert(!is_special() || record_.host);
  assert(!record_.host || record_.scheme == "file" || !is_special() ||
         !std::holds_alternative<EmptyHost>(*record_.host));
  assert(!record_.port || record_.port != default_port(record_.scheme));
}

bool Url::is_special() const {
  return is_special_scheme(record_.scheme);
}

std::string Url::host_serialized() const {
  return record_.host ? serialize_host(*record_.host) : std::string();
}

// https://url.spec.whatwg.org/#url-path-serializer
std::string Url::path_serialized() const {
  // 1. If url has an opaque path, then return url's path.
  if (const auto* opaque = std::get_if<OpaquePath>(&record_.path))
    return opaque->value;
  // 2.-4. Append U+002F (/) followed by each segment.
  std::string output;
  for (const std::string& segment : std::get<PathSegments>(record_.path)) {
    output.push_back('/');
    output += segment;
  }
  return output;
}

// https://url.spec.whatwg.org/#concept-url-serializer
std::string Url::serialize(ExcludeFragment exclude) const {
  // 1. Let output be url's scheme and U+003A (:) concatenated.
  std::string output = record_.scheme + ":";
  // 2. If url's host is non-null: "//", the credentials if any, the host and the port if non-null.
  if (record_.host) {
    output += "//";
    if (!record_.username.empty() || !record_.password.empty()) {
      output += record_.username;
      if (!record_.password.empty())
        output.append(":").append(record_.password);
      output.push_back('@');
    }
    output += serialize_host(*record_.host);
    if (record_.port)
      output.append(":").append(std::to_string(*record_.port));
  }
  // 3. If url's host is null, url does not have an opaque path, url's path's size is greater than 1, and
  //    url's path[0] is the empty string, then append U+002F (/) followed by U+002E (.) to output.
  if (const auto* segments = std::get_if<PathSegments>(&record_.path);
      !record_.host && segments && segments->size() > 1 && segments->front().empty()) {
    output += "/.";
  }
  // 4. Append the result of URL path serializing url to output.
  output += path_serialized();
  // 5. If url's query is non-null, append U+003F (?), followed by url's query, to output.
  if (record_.query)
    output += "?" + *record_.query;
  // 6. If exclude fragment is false and url's fragment is non-null, append U+0023 (#) and the fragment.
  if (exclude == ExcludeFragment::No && record_.fragment)
    output += "#" + *record_.fragment;
  // 7. Return output.
  return output;
}

}  // namespace larkmoor::url
