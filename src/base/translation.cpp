/*
 * Looks texts up in the shell's gettext domain and fills their placeholders in one left-to-right
 * scan.
 */
#include "base/translation.hpp"

#include <libintl.h>

#include <algorithm>

namespace larkmoor {

const char* tr(const char* english) {
  return dgettext(kTextDomain, english);
}

const char* tr_plural(const char* singular, const char* plural, unsigned long count) {
  // Without a translation, gettext returns `singular` for a count of 1 and `plural` otherwise.
  return dngettext(kTextDomain, singular, plural, count);
}

std::string fill(std::string_view text,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  std::string filled;
  filled.reserve(text.size());
  while (!text.empty()) {
    const std::size_t open = text.find('{');
    filled += text.substr(0, open);
    if (open == std::string_view::npos) {
      break;
    }
    text.remove_prefix(open);
    const std::size_t close = text.find('}');
    const std::string_view name =
        close == std::string_view::npos ? std::string_view() : text.substr(1, close - 1);
    const auto value = std::ranges::find(values, name, &std::pair<std::string_view, std::string_view>::first);
    // Only the brace is passed over, so the scan resumes right behind it: given a value for
    // "name", "{x{name}" first fails on "x{name", then still fills "{name}".
    if (close == std::string_view::npos || value == values.end()) {
      filled += '{';
      text.remove_prefix(1);
      continue;
    }
    filled += value->second;
    text.remove_prefix(close + 1);
  }
  return filled;
}

}  // namespace larkmoor
