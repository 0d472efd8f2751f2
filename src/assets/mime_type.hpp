// The media type the app protocol gives a response: what the body's leading bytes say, else what the
// requested path's extension says.
#pragma once

#include <string_view>

namespace larkmoor {

// The type for `body` served for the requested `path`. Unless the path ends in ".svg" (SVG is XML text
// and would be typed as such), the file-type detector decides when it names a type other than
// "text/plain"; otherwise the extension does (mime_type_by_extension).
[[nodiscard]] std::string_view mime_type_for(std::string_view path, std::string_view body);

// The type for the text after the path's last "." (the whole path when it has none), compared exactly:
// css, less, sass, styl, csv, html, ico, js, mjs, json, jsonld, mp4, bin, rtf, svg and txt have their
// own types; anything else is "text/html".
[[nodiscard]] std::string_view mime_type_by_extension(std::string_view path);

}  // namespace larkmoor
