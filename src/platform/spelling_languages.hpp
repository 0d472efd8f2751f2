// The spell-checking languages of the user's locale, in the form spell checkers name their dictionaries.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace larkmoor::platform {

namespace spelling_detail {

constexpr bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// "ll" or "lll" (ISO 639), optionally "_" and a region of 2 letters or 3 digits (ISO 3166, UN M.49).
constexpr bool is_language_code(std::string_view code) {
  const std::size_t underscore = code.find('_');
  const std::string_view language = code.substr(0, underscore);
  if (language.size() < 2 || language.size() > 3 || !std::ranges::all_of(language, is_letter)) {
    return false;
  }
  if (underscore == std::string_view::npos) {
    return true;
  }
  const std::string_view region = code.substr(underscore + 1);
  return (region.size() == 2 && std::ranges::all_of(region, is_letter)) ||
         (region.size() == 3 && std::ranges::all_of(region, is_digit));
}

}  // namespace spelling_detail

// Dictionary codes ("de_AT", "en") from locale names as the C library and GLib spell them, most wanted first:
// "language[_REGION][.codeset][@modifier]". The codeset and modifier are dropped ("de_DE.UTF-8@euro" is
// "de_DE"), as are the locales that name no language ("C", "POSIX", "C.UTF-8") and anything that is not of
// that form (locale names come from the environment); each code is kept once, where it first appears.
[[nodiscard]] inline std::vector<std::string> spelling_languages(
    const std::vector<std::string_view>& locale_names) {
  std::vector<std::string> languages;
  for (const std::string_view name : locale_names) {
    const std::string_view code = name.substr(0, name.find_first_of(".@"));
    if (!spelling_detail::is_language_code(code)) {
      continue;
    }
    if (std::ranges::find(languages, code) == languages.end()) {
      languages.emplace_back(code);
    }
  }
  return languages;
}

}  // namespace larkmoor::platform
