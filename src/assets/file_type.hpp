// A signature-based file-type detector: names the media type of a body from its leading bytes alone,
// never from a file name.
//
// It knows common image, audio, video, font, archive and document formats by their magic numbers, and
// HTML and XML text by how they begin (the HTML patterns of the WHATWG MIME Sniffing Standard's rules
// for identifying an unknown MIME type). Anything else, plain text, scripts, style sheets, JSON and SVG
// included, is not recognised.
//
//   detect_file_type("\x89PNG\r\n\x1a\n...")   -> "image/png"
//   detect_file_type("  <!DOCTYPE html>...")     -> "text/html"
//   detect_file_type("User-agent: *\n")          -> std::nullopt
#pragma once

#include <optional>
#include <string_view>

namespace larkmoor {

[[nodiscard]] std::optional<std::string_view> detect_file_type(std::string_view body);

}  // namespace larkmoor
