/*
 * Turns accelerator text into a MenuShortcut in one pass from left to right. Each part that ends
 * at a "+" must be a modifier and sets a flag; what follows the last "+" must be a key and is
 * translated to its code name. The first part that fits neither role ends the parse with an error
 * quoting it, so a partly filled shortcut never reaches the caller.
 */
#include "plugins/core/accelerator.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <utility>

namespace larkmoor {
namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// plain char can hold for non-ASCII bytes.
std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Sets the modifier `name` names; false when it names none.
bool apply_modifier(std::string_view name, platform::MenuShortcut& shortcut) {
  const std::string word = lower(name);
  if (word == "cmdorctrl" || word == "commandorcontrol" || word == "cmdorcontrol" || word == "cmd" ||
      word == "command") {
    shortcut.command = true;
  } else if (word == "ctrl" || word == "control") {
    shortcut.control = true;
  } else if (word == "alt" || word == "option") {
    shortcut.option = true;
  } else if (word == "shift") {
    shortcut.shift = true;
  } else if (word == "super" || word == "meta") {
    shortcut.super = true;
  } else {
    return false;
  }
  return true;
}

// Names are in lower case because key_code lowers the text before searching. Keep the size equal
// to the number of rows: a larger one would leave pairs with empty names, which an empty key text
// would match.
constexpr std::array<std::pair<std::string_view, std::string_view>, 29> kNamedKeys{{
    {"enter", "Enter"},
    {"return", "Enter"},
    {"space", "Space"},
    {"tab", "Tab"},
    {"backspace", "Backspace"},
    {"delete", "Delete"},
    {"insert", "Insert"},
    {"escape", "Escape"},
    {"esc", "Escape"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "PageUp"},
    {"pagedown", "PageDown"},
    {"up", "ArrowUp"},
    {"down", "ArrowDown"},
    {"left", "ArrowLeft"},
    {"right", "ArrowRight"},
    {"arrowup", "ArrowUp"},
    {"arrowdown", "ArrowDown"},
    {"arrowleft", "ArrowLeft"},
    {"arrowright", "ArrowRight"},
    {",", "Comma"},
    {".", "Period"},
    {"-", "Minus"},
    {"=", "Equal"},
    {"/", "Slash"},
    {";", "Semicolon"},
    {"[", "BracketLeft"},
    {"]", "BracketRight"},
}};

std::optional<std::string> key_code(std::string_view name) {
  if (name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0]))) {
    return "Key" + std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))));
  }
  if (name.size() == 1 && std::isdigit(static_cast<unsigned char>(name[0]))) {
    return "Digit" + std::string(name);
  }
  const std::string word = lower(name);
  // At most two digits follow the "f", so std::stoi cannot overflow. "f4" and "F04" both give
  // "F4", while "f25" fails the range check, finds no table row and yields nullopt.
  if (word.size() >= 2 && word.size() <= 3 && word[0] == 'f' &&
      std::all_of(word.begin() + 1, word.end(), [](unsigned char c) { return std::isdigit(c); })) {
    const int number = std::stoi(word.substr(1));
    if (number >= 1 && number <= 24) {
      return "F" + std::to_string(number);
    }
  }
  const auto found = std::ranges::find(kNamedKeys, std::string_view(word),
                                       &std::pair<std::string_view, std::string_view>::first);
  if (found != kNamedKeys.end()) {
    return std::string(found->second);
  }
  return std::nullopt;
}

}  // namespace

std::expected<platform::MenuShortcut, std::string> parse_accelerator(std::string_view text) {
  platform::MenuShortcut shortcut;
  std::size_t start = 0;
  while (true) {
    // For "Ctrl+Shift+K" the separators are at 4 and 10, then the search from 11 finds none and
    // "K" becomes "KeyK". A "+" is always a separator, so "Ctrl++" fails on an empty modifier.
    const std::size_t plus = text.find('+', start);
    if (plus == std::string_view::npos) {
      const auto key = key_code(text.substr(start));
      if (!key) {
        return std::unexpected("\"" + std::string(text.substr(start)) +
                               "\" is not a key an accelerator can use");
      }
      shortcut.key = *key;
      return shortcut;
    }
    const std::string_view part = text.substr(start, plus - start);
    if (!apply_modifier(part, shortcut)) {
      return std::unexpected("\"" + std::string(part) +
                             "\" is not a modifier (CmdOrCtrl, Ctrl, Alt, Shift, Super)");
    }
    start = plus + 1;
  }
}

}  // namespace larkmoor
