// The spell-checking languages of the user's locale, in the form spell checkers name their dictionaries, and
// the installed dictionaries chosen for them.
#pragma once

#include <algorithm>
#include <optional>
#include <ranges>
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

// The dictionaries to check spelling with, from those installed, and the user's languages that have no
// dictionary of their own (their first code each: "es_AR" when only "es_ES" or no Spanish one is installed).
struct SpellingChoice {
  std::vector<std::string> dictionaries;
  std::vector<std::string> missing;
};

namespace spelling_detail {

constexpr std::string_view language_of(std::string_view code) {
  return code.substr(0, code.find('_'));
}

// The dictionary of `language` to take when the user's region has none: the language alone, then its usual
// region (American English; elsewhere the region named like the language: es_ES, de_DE, fr_FR), then the
// first by name. Nothing when no dictionary of the language is installed. `installed` is sorted.
inline std::optional<std::string> same_language(std::string_view language,
                                                const std::vector<std::string>& installed) {
  std::string usual = std::string(language) + "_";
  if (language == "en") {
    usual += "US";
  } else {
    for (const char c : language) {
      usual += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
  }
  std::optional<std::string> found;
  for (const std::string& dictionary : installed) {
    if (dictionary == language) {
      return dictionary;
    }
    if (language_of(dictionary) == language && (!found || dictionary == usual)) {
      found = dictionary;
    }
  }
  return found;
}

}  // namespace spelling_detail

// For each of the user's languages (spelling_languages' codes, most wanted first), its own dictionary, or
// another of its language (another region's, or the language's own where the user named a region); a language
// that gets none but its own code's is `missing`. When none of the user's languages has a dictionary,
// spelling is checked with what is installed (English where it is) rather than not at all. `installed` names
// dictionaries as the spell checker lists them ("en_US", "de_DE_frami"). No languages (a "C" locale) choose
// nothing.
[[nodiscard]] inline SpellingChoice choose_spelling_dictionaries(const std::vector<std::string>& wanted,
                                                                 std::vector<std::string> installed) {
  using spelling_detail::language_of;
  std::ranges::sort(installed);
  SpellingChoice choice;
  const auto take = [&](const std::string& dictionary) {
    if (std::ranges::find(choice.dictionaries, dictionary) == choice.dictionaries.end()) {
      choice.dictionaries.push_back(dictionary);
    }
  };
  const auto is_installed = [&](const std::string& code) {
    return std::ranges::find(installed, code) != installed.end();
  };
  std::vector<std::string_view> languages;  // of the user, in order, each once
  for (const std::string& code : wanted) {
    if (std::ranges::find(languages, language_of(code)) == languages.end()) {
      languages.push_back(language_of(code));
    }
  }
  for (const std::string_view language : languages) {
    const auto of_language = [&](const std::string& code) { return language_of(code) == language; };
    bool own = false;
    for (const std::string& code : wanted | std::views::filter(of_language)) {
      if (is_installed(code)) {
        take(code);
        own = true;
      }
    }
    if (own) {
      continue;
    }
    if (const auto other = spelling_detail::same_language(language, installed)) {
      take(*other);
    }
    choice.missing.push_back(*std::ranges::find_if(wanted, of_language));
  }
  if (choice.dictionaries.empty() && !installed.empty() && !wanted.empty()) {
    take(spelling_detail::same_language("en", installed).value_or(installed.front()));
  }
  return choice;
}

}  // namespace larkmoor::platform
