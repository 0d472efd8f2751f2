// The page origin the app protocol grants cross-origin reads to: that of the URL a web view was created
// with.
#pragma once

#include <string>
#include <string_view>

namespace larkmoor {

// The scheme, "://" and the serialised host of `creation_url`, then ":" and the port when the URL has
// one (a scheme's default port is no port): "https://example.com", "http://127.0.0.1:8080",
// "https://[::1]". A data: URL has an opaque origin, "null"; so has a text that does not parse as a URL,
// which therefore grants nothing to any named origin.
[[nodiscard]] std::string page_origin_of(std::string_view creation_url);

// The host of `url` as a person reads it in the address bar, for questions put to the user: no scheme, the
// port only when it is not the scheme's default ("app.example.com", "staging.example.com:8443"). A text
// that does not parse is returned as it is.
[[nodiscard]] std::string display_host(std::string_view url);

}  // namespace larkmoor
