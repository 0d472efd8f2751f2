// Glob patterns over labels and other short texts: "*" matches any run of characters (empty included),
// "?" one character, "[abc]" / "[a-z]" / "[!abc]" one character of (or not of) a set, and "\" takes the
// next character literally. A pattern without wildcards matches only the identical text.
#pragma once

#include <string_view>

namespace larkmoor {

[[nodiscard]] bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace larkmoor
