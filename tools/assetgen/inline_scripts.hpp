// Finds the inline script elements of an HTML page, whose texts the page's policy must admit by hash.
#pragma once

#include <string_view>
#include <vector>

namespace larkmoor::assetgen {

// The text of every script element without a src attribute, whatever its type (JSON-LD and other data
// blocks included), in document order, exactly as stored between the start tag and "</script".
//
// Follows the HTML tokenizer as far as finding elements needs: tag names and attribute names are ASCII
// case-insensitive, attribute values may hide "<script", comments and the text of raw-text elements
// (style, textarea, title, noscript, ...) hold no elements. NOTE: a script's text ends at the first
// "</script"; the tokenizer's rarely used double-escaped state ("<!--<script>" inside a script) is not
// followed.
[[nodiscard]] std::vector<std::string_view> inline_script_texts(std::string_view html);

}  // namespace larkmoor::assetgen
