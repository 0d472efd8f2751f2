// Menu labels mark their mnemonic letter with "&" ("Cu&t"); "&&" is a literal ampersand. Desktops spell
// mnemonics their own way, so labels are rewritten for each.
#pragma once

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace larkmoor::platform {

// The label in a toolkit's own mnemonic syntax, where `marker` precedes the mnemonic letter and a literal
// `marker` is written twice (GTK: '_'). A trailing lone "&" is dropped.
[[nodiscard]] inline std::string mnemonic_label(std::string_view marked, char marker) {
  std::string out;
  out.reserve(marked.size());
  for (std::size_t i = 0; i < marked.size(); ++i) {
    const char c = marked[i];
    if (c == '&') {
      if (i + 1 < marked.size() && marked[i + 1] == '&') {
        out += '&';
        ++i;
      } else if (i + 1 < marked.size()) {
        out += marker;
      }
    } else if (c == marker) {
      out += marker;
      out += marker;
    } else {
      out += c;
    }
  }
  return out;
}

// The titles of a menu bar, each with a mnemonic, in a toolkit's syntax (see mnemonic_label): a title that
// marks its own keeps it; any other gets its first letter or digit that no title before it took (case does
// not count), or none when every one is taken. The text as shown stays the same.
//
//   mnemonic_titles({"Larkmoor", "File", "Edit", "Help", "Hidden"}, '_')
//     -> {"_Larkmoor", "_File", "_Edit", "_Help", "H_idden"}
[[nodiscard]] inline std::vector<std::string> mnemonic_titles(const std::vector<std::string_view>& titles,
                                                              char marker) {
  std::string taken;
  const auto take = [&taken](char c) {
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (taken.find(lower) != std::string::npos) {
      return false;
    }
    taken += lower;
    return true;
  };
  // Marks of their own first, so that no title takes another's letter before it.
  std::vector<std::size_t> own(titles.size(), std::string_view::npos);
  for (std::size_t t = 0; t < titles.size(); ++t) {
    const std::string_view title = titles[t];
    for (std::size_t i = 0; i + 1 < title.size(); ++i) {
      if (title[i] == '&' && title[i + 1] == '&') {
        ++i;
      } else if (title[i] == '&') {
        own[t] = i;
        take(title[i + 1]);
        break;
      }
    }
  }
  std::vector<std::string> out;
  out.reserve(titles.size());
  for (std::size_t t = 0; t < titles.size(); ++t) {
    const std::string_view title = titles[t];
    if (own[t] != std::string_view::npos) {
      out.push_back(mnemonic_label(title, marker));
      continue;
    }
    std::string marked;
    bool chosen = false;
    for (std::size_t i = 0; i < title.size(); ++i) {
      const char c = title[i];
      if (c == '&') {
        marked += "&&";  // a literal one (a title without a mark of its own has only "&&" pairs)
        if (i + 1 < title.size() && title[i + 1] == '&') {
          ++i;
        }
        continue;
      }
      if (!chosen && std::isalnum(static_cast<unsigned char>(c)) != 0 && take(c)) {
        marked += '&';
        chosen = true;
      }
      marked += c;
    }
    out.push_back(mnemonic_label(marked, marker));
  }
  return out;
}

}  // namespace larkmoor::platform
