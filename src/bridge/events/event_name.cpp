#include "bridge/events/event_name.hpp"

#include <locale.h>
#include <wctype.h>

#include "base/url/unicode.hpp"

namespace larkmoor {
namespace {

// Unicode letters and digits as the C library's UTF-8 character tables know them, independent of the
// process's own locale.
bool is_alphanumeric(char32_t c) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (c < 0x80 || utf8 == static_cast<locale_t>(nullptr)) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
  }
  return iswalnum_l(static_cast<wint_t>(c), utf8) != 0;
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
