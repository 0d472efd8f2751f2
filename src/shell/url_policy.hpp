// The shell's URL policy: which pages it agrees to show. Pure functions of their arguments and the identity
// constants, safe on any thread.
//
//   check_desktop_url("https://localhost/app")   -> the parsed URL
//   resolve_incoming_link("larkmoor://app/x?t#f") -> "https://localhost/app/x?t#f"
//
// Every comparison works on parsed WHATWG URL components, never on the raw text, so "HTTPS://LOCALHOST/app"
// passes and "https://localhost.evil/app" does not.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/url/url.hpp"
#include "shell/identity.hpp"

namespace larkmoor {

// True when `path` (serialised, still percent-encoded) falls inside one of the comma-separated entries of
// `allowed`. An entry ending in "/" admits that directory, everything below it and the bare directory name;
// any other entry is a plain, case-sensitive text prefix ("/signin" also admits "/signin-help").
[[nodiscard]] bool is_allowlisted_path(std::string_view path, std::string_view allowed = ALLOWED_PATHS);

enum class DesktopUrlFault { kUnparsable, kNotHttps, kWrongHost, kPathNotAllowlisted };

// Why a configured URL was refused. `message` is the fixed text; `detail` adds what was found and expected.
struct DesktopUrlError {
  DesktopUrlFault fault;
  std::string message;
  std::string detail;

  // The one line written before the shell stops: message, then the detail when there is one.
  [[nodiscard]] std::string describe() const;
};

// The start-up test of a configured URL: parses, https, on SERVICE_HOST, allowlisted path, in that order;
// the first failure is returned. Query and fragment are not examined.
[[nodiscard]] std::expected<url::Url, DesktopUrlError> check_desktop_url(std::string_view text);

// check_desktop_url, but a refusal stops the program with a failure status and the description on
// standard error. Used for the configured start URLs, before anything else exists.
url::Url validate_desktop_url(std::string_view text);

// Whether `url` is a page of the product itself, for which the shell may stand in with its own pages when it
// cannot be shown and may load again by itself: https on SERVICE_HOST at the port of one of the configured
// URLs (another port is another origin), no user information, an allowlisted path without a percent-encoded
// "/" or "\". Query and fragment are not examined.
[[nodiscard]] bool is_product_page(std::string_view url);

// Turns a link handed to the shell into the page it should show, or nothing when the link is not one of
// the product's: a `larkmoor://<area>/<rest>` link maps to https://SERVICE_HOST/<area>/<rest> (query and
// fragment kept, even when empty); an https link on SERVICE_HOST stands for itself. Both must land on an
// allowlisted path, the same once the target is parsed again, with no percent-encoded "/" or "\" in it.
// Never fails.
[[nodiscard]] std::optional<std::string> resolve_incoming_link(std::string_view text);

}  // namespace larkmoor
