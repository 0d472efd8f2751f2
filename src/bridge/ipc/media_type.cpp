/*
 * Cuts a Content-Type value down to its lower-cased type and subtype, and refuses text that is not
 * two tokens around a slash.
 */
#include "bridge/ipc/media_type.hpp"

#include <algorithm>

namespace larkmoor::ipc {
namespace {

bool is_http_whitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_token_char(char c) {
  constexpr std::string_view kSpecials = "!#$%&'*+-.^_`|~";
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         kSpecials.find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  // Empty text is no token, which refuses "/json" and "text/".
  return !text.empty() && std::ranges::all_of(text, is_token_char);
}

std::string_view without_trailing_whitespace(std::string_view text) {
  while (!text.empty() && is_http_whitespace(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_http_whitespace(text.front())) {
    text.remove_prefix(1);
  }
  return without_trailing_whitespace(text);
}

}  // namespace

std::optional<std::string> media_type_essence(std::string_view text) {
  text = trimmed(text);
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) {
    return std::nullopt;
  }
  // In "Text/HTML ; charset=utf-8" the slash is at 4 and the semicolon at 10, so five characters,
  // "HTML ", are taken and then lose the space. Without a semicolon the count is huge and substr
  // stops at the end. Space before the slash stays in the type and fails is_token.
  const std::string_view type = text.substr(0, slash);
  // Only trailing white space leaves the subtype: "text/ html" is no media type.
  const std::string_view subtype =
      without_trailing_whitespace(text.substr(slash + 1, text.find(';', slash) - slash - 1));
  if (!is_token(type) || !is_token(subtype)) {
    return std::nullopt;
  }
  std::string essence = std::string(type) + "/" + std::string(subtype);
  std::ranges::transform(essence, essence.begin(),
                         [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return essence;
}

}  // namespace larkmoor::ipc
