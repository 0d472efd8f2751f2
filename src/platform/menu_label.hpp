// Menu labels mark their mnemonic letter with "&" ("Cu&t"); "&&" is a literal ampersand. Desktops spell
// mnemonics their own way, so labels are rewritten for each.
#pragma once

#include <string>
#include <string_view>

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

}  // namespace larkmoor::platform
