// Bytes as UTF-8 text, the way a browser decodes a page: every invalid sequence becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

#include "base/utf8.hpp"

namespace larkmoor {

// `bytes` unchanged when it is valid UTF-8 (the usual case, so no copy is made); otherwise decoded with
// the WHATWG UTF-8 decoder, which replaces each maximal invalid subsequence with U+FFFD, and encoded again.
[[nodiscard]] std::string with_replacement_characters(std::string bytes);

}  // namespace larkmoor
