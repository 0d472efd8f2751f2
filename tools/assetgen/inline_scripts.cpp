#include "inline_scripts.hpp"

#include <array>
#include <string>

namespace larkmoor::assetgen {
namespace {

constexpr auto npos = std::string_view::npos;

// Elements whose content the tokenizer reads as text up to their end tag, so nothing inside is a tag.
// Scripting is on in a web view, so noscript is one of them.
constexpr std::array<std::string_view, 8> kRawTextElements = {
    "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "noscript",
};

bool is_space(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}
bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}
bool ends_name(char c) {
  return is_space(c) || c == '/' || c == '>';
}

std::string lowered(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    c = lower(c);
  }
  return result;
}

struct StartTag {
  std::string name;  // lower-case
  bool has_src = false;
  std::size_t end = 0;  // just after the closing ">"
};

// Reads the tag that starts at `at` (just after "<", at a letter): its name, its attribute names, its end.
StartTag read_start_tag(std::string_view html, std::size_t at) {
  StartTag tag;
  std::size_t pos = at;
  while (pos < html.size() && !ends_name(html[pos])) {
    ++pos;
  }
  tag.name = lowered(html.substr(at, pos - at));
  while (true) {
    while (pos < html.size() && (is_space(html[pos]) || html[pos] == '/')) {
      ++pos;
    }
    if (pos >= html.size() || html[pos] == '>') {
      tag.end = pos < html.size() ? pos + 1 : html.size();
      return tag;
    }
    const std::size_t name_at = pos;
    while (pos < html.size() && !ends_name(html[pos]) && html[pos] != '=') {
      ++pos;
    }
    if (lowered(html.substr(name_at, pos - name_at)) == "src") {
      tag.has_src = true;
    }
    while (pos < html.size() && is_space(html[pos])) {
      ++pos;
    }
    if (pos >= html.size() || html[pos] != '=') {
      continue;
    }
    ++pos;
    while (pos < html.size() && is_space(html[pos])) {
      ++pos;
    }
    if (pos < html.size() && (html[pos] == '"' || html[pos] == '\'')) {
      const std::size_t closing = html.find(html[pos], pos + 1);
      pos = closing == npos ? html.size() : closing + 1;
    } else {
      while (pos < html.size() && !is_space(html[pos]) && html[pos] != '>') {
        ++pos;
      }
    }
  }
}

// The position of the end tag "</name" (followed by white space, "/" or ">") at or after `from`.
std::size_t find_end_tag(std::string_view html, std::size_t from, std::string_view name) {
  for (std::size_t at = html.find("</", from); at != npos; at = html.find("</", at + 2)) {
    const std::size_t after = at + 2 + name.size();
    if (after <= html.size() && lowered(html.substr(at + 2, name.size())) == name &&
        (after == html.size() || ends_name(html[after]))) {
      return at;
    }
  }
  return npos;
}

// Where the markup declaration, comment or end tag starting at `lt` ends.
std::size_t skip_non_element(std::string_view html, std::size_t lt) {
  if (html.substr(lt).starts_with("<!--")) {
    const std::size_t end = html.find("-->", lt + 4);
    return end == npos ? html.size() : end + 3;
  }
  const std::size_t end = html.find('>', lt);
  return end == npos ? html.size() : end + 1;
}

bool is_raw_text(std::string_view name) {
  for (std::string_view element : kRawTextElements) {
    if (element == name) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<std::string_view> inline_script_texts(std::string_view html) {
  std::vector<std::string_view> texts;
  std::size_t pos = 0;
  while (true) {
    const std::size_t lt = html.find('<', pos);
    if (lt == npos || lt + 1 >= html.size()) {
      return texts;
    }
    const char next = html[lt + 1];
    if (next == '!' || next == '/' || next == '?') {
      pos = skip_non_element(html, lt);
      continue;
    }
    if (!is_alpha(next)) {
      pos = lt + 1;
      continue;
    }
    const StartTag tag = read_start_tag(html, lt + 1);
    if (tag.name == "plaintext") {
      return texts;  // everything after it is text, end tags included
    }
    pos = tag.end;
    if (tag.name == "script" || is_raw_text(tag.name)) {
      const std::size_t end_tag = find_end_tag(html, tag.end, tag.name);
      const std::size_t text_end = end_tag == npos ? html.size() : end_tag;
      if (tag.name == "script" && !tag.has_src) {
        texts.push_back(html.substr(tag.end, text_end - tag.end));
      }
      pos = text_end;
    }
  }
}

}  // namespace larkmoor::assetgen
