#include "bridge/events/event_name.hpp"

#include <unictype.h>

#include "base/url/unicode.hpp"

namespace larkmoor {
namespace {

// Alphabetic (the derived property: letters, letter numbers and the marks that spell, of any script) or
// numeric (every number category: digits, letter numbers, and others such as ², ½ and ①), from the Unicode
// character database itself, whatever the process's locale.
bool is_alphanumeric(char32_t c) {
  const auto code_point = static_cast<ucs4_t>(c);
  return uc_is_property_alphabetic(code_point) || uc_is_general_category(code_point, UC_CATEGORY_N);
}

}  // namespace

bool is_valid_event_name(std::string_view name) {
  // Bytes that are not UTF-8 decode to U+FFFD, which is not alphanumeric.
  for (char32_t c : url::decode_utf8(name)) {
    if (!is_alphanumeric(c) && c != U'-' && c != U'/' && c != U':' && c != U'_') {
      return false;
    }
  }
  return true;
}

}  // namespace larkmoor
