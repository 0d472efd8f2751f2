/*
 * Lets the content decide the media type first and falls back to an exact lookup of the path's
 * extension, so the caller gets a type in every case. The results are views of string literals and
 * do not depend on the lifetime of path or body.
 */
#include "assets/mime_type.hpp"

#include <array>

#include "assets/file_type.hpp"

namespace larkmoor {
namespace {

struct ExtensionType {
  std::string_view extension;
  std::string_view type;
};

constexpr std::array kExtensionTypes = {
    ExtensionType{"css", "text/css"},
    ExtensionType{"less", "text/css"},
    ExtensionType{"sass", "text/css"},
    ExtensionType{"styl", "text/css"},
    ExtensionType{"csv", "text/csv"},
    ExtensionType{"html", "text/html"},
    ExtensionType{"ico", "image/vnd.microsoft.icon"},
    ExtensionType{"js", "text/javascript"},
    ExtensionType{"mjs", "text/javascript"},
    ExtensionType{"json", "application/json"},
    ExtensionType{"jsonld", "application/ld+json"},
    ExtensionType{"mp4", "video/mp4"},
    ExtensionType{"bin", "application/octet-stream"},
    ExtensionType{"rtf", "application/rtf"},
    ExtensionType{"svg", "image/svg+xml"},
    ExtensionType{"txt", "text/plain"},
};

constexpr std::string_view kUnknownExtensionType = "text/html";

}  // namespace

// "/assets/app.min.js" gives "js". "/about" has no dot, so the whole path is compared, matches no
// entry and becomes text/html; so does "/app.JS", because case counts.
std::string_view mime_type_by_extension(std::string_view path) {
  const auto dot = path.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
  for (const ExtensionType& entry : kExtensionTypes) {
    if (entry.extension == extension) {
      return entry.type;
    }
  }
  return kUnknownExtensionType;
}

std::string_view mime_type_for(std::string_view path, std::string_view body) {
  // Content could mislead here: an SVG that opens with "<!-- " would be detected as text/html.
  if (!path.ends_with(".svg")) {
    if (const auto detected = detect_file_type(body); detected && *detected != "text/plain") {
      return *detected;
    }
  }
  return mime_type_by_extension(path);
}

}  // namespace larkmoor
