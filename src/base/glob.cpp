#include "base/glob.hpp"

#include <cstddef>
#include <optional>

namespace larkmoor {
namespace {

// Matches one bracket expression starting at pattern[at] == '['. Returns the index after it and whether
// `c` is in the set, or nothing when the bracket is not closed (it is then a literal '[').
struct BracketMatch {
  std::size_t end;
  bool matched;
};

std::optional<BracketMatch> match_bracket(std::string_view pattern, std::size_t at, char c) {
  std::size_t i = at + 1;
  const bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
  if (negated) {
    ++i;
  }
  bool matched = false;
  bool first = true;
  while (i < pattern.size() && (pattern[i] != ']' || first)) {
    first = false;
    char low = pattern[i];
    if (low == '\\' && i + 1 < pattern.size()) {
      low = pattern[++i];
    }
    char high = low;
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      high = pattern[i + 2];
      i += 2;
    }
    matched = matched || (low <= c && c <= high);
    ++i;
  }
  if (i >= pattern.size()) {
    return std::nullopt;
  }
  return BracketMatch{i + 1, matched != negated};
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matching with one backtrack point for the most recent '*': linear in practice, never
  // exponential on hostile patterns.
  std::size_t p = 0;
  std::size_t t = 0;
  std::optional<std::size_t> star_p;
  std::size_t star_t = 0;
  while (t < text.size()) {
    if (p < pattern.size()) {
      const char pc = pattern[p];
      if (pc == '*') {
        star_p = ++p;
        star_t = t;
        continue;
      }
      if (pc == '?') {
        ++p;
        ++t;
        continue;
      }
      if (pc == '[') {
        if (const auto bracket = match_bracket(pattern, p, text[t])) {
          if (bracket->matched) {
            p = bracket->end;
            ++t;
            continue;
          }
        } else if (text[t] == '[') {
          ++p;
          ++t;
          continue;
        }
      } else {
        const bool escaped = pc == '\\' && p + 1 < pattern.size();
        const char literal = escaped ? pattern[p + 1] : pc;
        if (literal == text[t]) {
          p += escaped ? 2 : 1;
          ++t;
          continue;
        }
      }
    }
    if (!star_p) {
      return false;
    }
    p = *star_p;
    t = ++star_t;
  }
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

}  // namespace larkmoor
