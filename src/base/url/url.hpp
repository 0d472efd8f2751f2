// URLs as the WHATWG URL Standard defines them (https://url.spec.whatwg.org/): the basic URL parser and
// the URL serializer, for UTF-8 input and without the setters' state overrides.
//
// A Url is immutable and always the result of a successful parse, so it is valid by construction: its
// components are ASCII, percent-encoded where the Standard says so, domains are lower-cased and IDNA
// processed (through libidn2), and the path has had its dot segments removed. Serializing a Url and
// parsing the result gives the same Url again.
//
// Input is arbitrary bytes read as UTF-8; invalid sequences count as U+FFFD. Parsing never throws except
// std::bad_alloc. Validation errors (input the Standard calls non-conforming but still parses) are not
// reported; failures come back as ParseError. Url is a value type: copyable, movable, thread-compatible.
//
//   auto base = larkmoor::url::parse("https://example.com/a/b?q#f");
//   auto url = larkmoor::url::parse("../c d?x#y", &*base);
//   url->serialize()                       -> "https://example.com/c%20d?x#y"
//   url->host_serialized()                 -> "example.com"
//   url->path_serialized()                 -> "/c%20d"
//   url->serialize(ExcludeFragment::Yes)   -> "https://example.com/c%20d?x"
//   larkmoor::url::parse("https://ex ample.org/").error().description -> "invalid domain"
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/url/error.hpp"
#include "base/url/host.hpp"

namespace larkmoor::url {

enum class ExcludeFragment { No, Yes };

// A URL's path (https://url.spec.whatwg.org/#concept-url-path): either a list of segments or, for
// URLs such as "mailto:someone@example.com", one opaque segment.
using PathSegments = std::vector<std::string>;
struct OpaquePath {
  std::string value;
};
using UrlPath = std::variant<PathSegments, OpaquePath>;

// The URL record (https://url.spec.whatwg.org/#concept-url). The Standard's null is std::nullopt.
struct UrlRecord {
  std::string scheme;  // lower-case ASCII, non-empty
  std::string username;
  std::string password;
  std::optional<Host> host;
  std::optional<std::uint16_t> port;  // never the scheme's default port
  UrlPath path = PathSegments{};
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

class Url;

// https://url.spec.whatwg.org/#concept-basic-url-parser with UTF-8 encoding, without url and state
// override. `base`, if given, resolves relative input.
[[nodiscard]] std::expected<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);

class Url {
 public:
  // The scheme, lower-case, without the ':'.
  const std::string& scheme() const { return record_.scheme; }
  // https://url.spec.whatwg.org/#is-special: ftp, file, http, https, ws or wss.
  bool is_special() const;
  // Percent-encoded.
  const std::string& username() const { return record_.username; }
  const std::string& password() const { return record_.password; }
  // Whether the host is non-null; an empty host (as in "file:///x") counts as present.
  bool has_host() const { return record_.host.has_value(); }
  // The host serializer's output ("" when there is no host): an IPv6 address comes in brackets. No port.
  std::string host_serialized() const;
  // The port, unless it is null (absent, or the scheme's default port).
  std::optional<std::uint16_t> port() const { return record_.port; }
  bool has_opaque_path() const { return std::holds_alternative<OpaquePath>(record_.path); }
  // The URL path serializer's output: percent-encoding as written, never the query or the fragment.
  std::string path_serialized() const;
  // Without the '?'; std::nullopt when the URL has no query (distinct from an empty one).
  const std::optional<std::string>& query() const { return record_.query; }
  // Without the '#'; std::nullopt when the URL has no fragment (distinct from an empty one).
  const std::optional<std::string>& fragment() const { return record_.fragment; }
  // https://url.spec.whatwg.org/#concept-url-serializer (the href).
  std::string serialize(ExcludeFragment exclude = ExcludeFragment::No) const;

  // The whole record, for code that follows the Standard's algorithms.
  const UrlRecord& record() const { return record_; }

  friend bool operator==(const Url& a, const Url& b) { return a.serialize() == b.serialize(); }

 private:
  explicit Url(UrlRecord record);
  friend std::expected<Url, ParseError> parse(std::string_view input, const Url* base);

  UrlRecord record_;
};

// https://url.spec.whatwg.org/#special-scheme
[[nodiscard]] bool is_special_scheme(std::string_view scheme);

// https://url.spec.whatwg.org/#default-port
[[nodiscard]] std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace larkmoor::url
