/*
 * Turns policy text into an ordered list of directives, lets callers append sources, and writes
 * the list back as text. Names are compared exactly, case included, by one linear scan that
 * parsing and adding share, which keeps a single directive per name. Sources are opaque words that
 * are not checked.
 */
#include "assets/content_security_policy.hpp"

#include <algorithm>
#include <utility>

namespace larkmoor {
namespace {

constexpr std::string_view kAsciiWhitespace = "\t\n\f\r ";
constexpr std::string_view kSelf = "'self'";

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(kAsciiWhitespace);
  if (first == std::string_view::npos) {
    return {};
  }
  const auto last = text.find_last_not_of(kAsciiWhitespace);
  return text.substr(first, last - first + 1);
}

// Returns at least one part even for empty text, and n separators give n + 1 parts; parse relies
// on this when it takes the first word.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  while (true) {
    const auto at = text.find(separator);
    parts.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) {
      return parts;
    }
    text.remove_prefix(at + 1);
  }
}

}  // namespace

ContentSecurityPolicy ContentSecurityPolicy::parse(std::string_view text) {
  ContentSecurityPolicy policy;
  for (const std::string& part : split(text, ';')) {
    const std::string_view directive = trimmed(part);
    if (directive.empty()) {
      continue;
    }
    // The directive is trimmed and not empty, so the first word holds text. Two blanks in a row
    // leave an empty source, which serialize writes back as the same two blanks.
    std::vector<std::string> words = split(directive, ' ');
    CspDirective parsed{std::move(words.front()), {}};
    parsed.sources.assign(std::make_move_iterator(words.begin() + 1), std::make_move_iterator(words.end()));
    if (CspDirective* earlier = policy.find_mutable(parsed.name)) {
      *earlier = std::move(parsed);
    } else {
      policy.directives_.push_back(std::move(parsed));
    }
  }
  return policy;
}

void ContentSecurityPolicy::add_sources(std::string_view name, std::span<const std::string> sources) {
  if (sources.empty()) {
    return;
  }
  // This pointer is good only until directives_ grows, so it is taken anew from emplace_back when
  // a directive is added.
  CspDirective* directive = find_mutable(name);
  if (directive == nullptr) {
    directive = &directives_.emplace_back(CspDirective{std::string(name), {}});
  }
  // For a policy without style-src, adding 'nonce-7' gives "style-src 'self' 'nonce-7'"; a second
  // call adds no further 'self'. Other sources are appended even if already listed.
  if (std::ranges::find(directive->sources, kSelf) == directive->sources.end()) {
    directive->sources.emplace_back(kSelf);
  }
  directive->sources.insert(directive->sources.end(), sources.begin(), sources.end());
}

const CspDirective* ContentSecurityPolicy::find(std::string_view name) const {
  const auto found = std::ranges::find(directives_, name, &CspDirective::name);
  return found == directives_.end() ? nullptr : &*found;
}

CspDirective* ContentSecurityPolicy::find_mutable(std::string_view name) {
  // Reuses the const lookup; casting const away is allowed because the element belongs to this
  // non-const object.
  return const_cast<CspDirective*>(std::as_const(*this).find(name));
}

std::string ContentSecurityPolicy::serialize() const {
  std::string text;
  for (const CspDirective& directive : directives_) {
    if (!text.empty()) {
      text += "; ";
    }
    text += directive.name;
    for (const std::string& source : directive.sources) {
      text += ' ';
      text += source;
    }
  }
  return text;
}

}  // namespace larkmoor
