/*
 * Checks validity first, so only malformed bytes pay for a decode and re-encode.
 */
#include "assets/utf8_text.hpp"

#include "base/url/unicode.hpp"

namespace larkmoor {

std::string with_replacement_characters(std::string bytes) {
  if (is_valid_utf8(bytes)) {
    return bytes;
  }
  return url::encode_utf8(url::decode_utf8(bytes));
}

}  // namespace larkmoor
