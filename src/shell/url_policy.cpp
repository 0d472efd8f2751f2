/*
 * Decides which URLs belong to the product and turns links from outside into page addresses.
 * check_desktop_url is the basic test; validate_desktop_url makes its refusal fatal, and
 * is_product_page adds conditions on credentials, port and encoded separators.
 * resolve_incoming_link runs its own checks, since a link may use the product's scheme. All of
 * them judge the path through is_allowlisted_path, and no state is kept between calls.
 */
#include "shell/url_policy.hpp"

#include <fmt/format.h>
#include <array>

#include "base/fatal.hpp"

namespace larkmoor {
namespace {

// UTF-8 encodings of the Unicode White_Space code points.
constexpr std::array<std::string_view, 25> kWhiteSpace = {
    "\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u0085", "\u00a0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
    "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000",
};

std::string_view trim_white_space(std::string_view text) {
  // Repeats whole passes until one removes nothing, because stripping one character can expose
  // another that stands earlier in the table: for " \tx" the first pass drops the space, the
  // second the tab, and the third ends the loop.
  for (bool trimmed = true; trimmed && !text.empty();) {
    trimmed = false;
    for (std::string_view space : kWhiteSpace) {
      if (text.starts_with(space)) {
        text.remove_prefix(space.size());
        trimmed = true;
      }
      if (text.ends_with(space)) {
        text.remove_suffix(space.size());
        trimmed = true;
      }
    }
  }
  return text;
}

std::string_view without_trailing_slashes(std::string_view entry) {
  while (entry.ends_with('/')) {
    entry.remove_suffix(1);
  }
  return entry;
}

// With the entry "/app/", "/app/x" passes as a prefix match and "/app" through the second test,
// while "/apple" fails both.
bool entry_admits(std::string_view entry, std::string_view path) {
  return path.starts_with(entry) || path == without_trailing_slashes(entry);
}

// A server or proxy that decodes %2F or %5C into a separator before it resolves ".." would serve a page
// outside the area the allowlist admitted.
bool has_encoded_separator(std::string_view path) {
  for (std::size_t at = path.find('%'); at != std::string_view::npos; at = path.find('%', at + 1)) {
    // at + 1 is at most the length, so substr cannot throw; a "%" at the very end gives an empty
    // code that matches nothing.
    const std::string_view code = path.substr(at + 1, 2);
    if (code == "2F" || code == "2f" || code == "5C" || code == "5c") {
      return true;
    }
  }
  return false;
}

bool admits_link_path(std::string_view path) {
  return is_allowlisted_path(path) && !has_encoded_separator(path);
}

}  // namespace

bool is_allowlisted_path(std::string_view path, std::string_view allowed) {
  while (true) {
    const std::size_t comma = allowed.find(',');
    const std::string_view entry = trim_white_space(allowed.substr(0, comma));
    // An empty entry, as from a doubled or trailing comma, must be skipped: every path starts with
    // the empty text, so it would admit everything.
    if (!entry.empty() && entry_admits(entry, path)) {
      return true;
    }
    if (comma == std::string_view::npos) {
      return false;
    }
    allowed.remove_prefix(comma + 1);
  }
}

std::string DesktopUrlError::describe() const {
  return detail.empty() ? message : fmt::format("{}: {}", message, detail);
}

std::expected<url::Url, DesktopUrlError> check_desktop_url(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed) {
    return std::unexpected(DesktopUrlError{DesktopUrlFault::kUnparsable, "valid configured desktop URL",
                                           parsed.error().description});
  }
  if (parsed->scheme() != "https") {
    return std::unexpected(
        DesktopUrlError{DesktopUrlFault::kNotHttps, "desktop URL must use https",
                        fmt::format("found scheme \"{}\", expected \"https\"", parsed->scheme())});
  }
  // The port and any user information are left out of this comparison; is_product_page looks at
  // those.
  if (!parsed->has_host() || parsed->host_serialized() != SERVICE_HOST) {
    const std::string found =
        parsed->has_host() ? fmt::format("host \"{}\"", parsed->host_serialized()) : std::string("no host");
    return std::unexpected(DesktopUrlError{DesktopUrlFault::kWrongHost,
                                           "desktop URL must stay on the configured host",
                                           fmt::format("found {}, expected \"{}\"", found, SERVICE_HOST)});
  }
  if (const std::string path = parsed->path_serialized(); !is_allowlisted_path(path)) {
    return std::unexpected(DesktopUrlError{DesktopUrlFault::kPathNotAllowlisted,
                                           "desktop URL path must be allowlisted",
                                           fmt::format("found path \"{}\"", path)});
  }
  return *std::move(parsed);
}

url::Url validate_desktop_url(std::string_view text) {
  auto checked = check_desktop_url(text);
  if (!checked) {
    exit_fatally(fmt::format("{} (configured URL \"{}\")", checked.error().describe(), text));
  }
  return *std::move(checked);
}

bool is_product_page(std::string_view url) {
  const auto page = check_desktop_url(url);
  if (!page || !page->username().empty() || !page->password().empty() ||
      !admits_link_path(page->path_serialized())) {
    return false;
  }
  // The configured URLs passed the same test at start-up; their ports name the product's origins.
  for (const std::string_view configured : {MAIN_URL, PANEL_URL}) {
    // check_desktop_url has already fixed the scheme and the host, so the port is all that is left
    // to tell two origins apart.
    if (const auto origin = url::parse(configured); origin && origin->port() == page->port()) {
      return true;
    }
  }
  return false;
}

std::optional<std::string> resolve_incoming_link(std::string_view text) {
  const auto parsed = url::parse(text);
  if (!parsed) {
    return std::nullopt;
  }
  if (parsed->scheme() == LINK_SCHEME) {
    if (!parsed->has_host()) {
      return std::nullopt;
    }
    const std::string candidate = fmt::format("/{}{}", parsed->host_serialized(), parsed->path_serialized());
    if (!admits_link_path(candidate)) {
      return std::nullopt;
    }
    std::string target = fmt::format("https://{}{}", SERVICE_HOST, candidate);
    // A query that is present but empty still adds its "?"; the fragment below is treated alike.
    if (const auto& query = parsed->query()) {
      target.append("?").append(*query);
    }
    if (const auto& fragment = parsed->fragment()) {
      target.append("#").append(*fragment);
    }
    // The target is parsed again as an https URL, whose path rules differ from the link's: "\" becomes "/"
    // and the dot segments it then forms are removed ("/app/..\..\elsewhere" is "/elsewhere"). Only a target
    // that keeps the checked path on the service host is the page the allowlist admitted.
    const auto reparsed = url::parse(target);
    // Comparing with candidate is stricter than testing the allowlist again: a target that
    // normalises to a different path is refused even when that path is allowlisted.
    if (!reparsed || reparsed->host_serialized() != SERVICE_HOST ||
        reparsed->path_serialized() != candidate) {
      return std::nullopt;
    }
    return reparsed->serialize();
  }
  // An https link was parsed under https rules from the start, so the path tested is already the
  // final one and needs no second parse.
  if (parsed->scheme() == "https" && parsed->host_serialized() == SERVICE_HOST &&
      admits_link_path(parsed->path_serialized())) {
    return parsed->serialize();
  }
  return std::nullopt;
}

}  // namespace larkmoor
