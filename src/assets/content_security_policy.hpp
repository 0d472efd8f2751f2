// A Content Security Policy as the app protocol reads, extends and writes it: a list of directives, each
// a name and its sources in order.
//
//   auto policy = ContentSecurityPolicy::parse("default-src 'self'; script-src 'self'");
//   policy.add_sources("script-src", {"'nonce-42'", "'sha256-...'"});
//   policy.serialize()  -> "default-src 'self'; script-src 'self' 'nonce-42' 'sha256-...'"
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace larkmoor {

struct CspDirective {
  std::string name;
  std::vector<std::string> sources;
  friend bool operator==(const CspDirective&, const CspDirective&) = default;
};

class ContentSecurityPolicy {
 public:
  // Splits the text at every ";" into directives, trims each of ASCII white space and splits it at single
  // blanks: the first word is the name, the rest are its sources. A later directive with the name of an
  // earlier one replaces it in place; empty directives are dropped.
  [[nodiscard]] static ContentSecurityPolicy parse(std::string_view text);

  // Appends `sources` to the directive `name`, creating it at the end when absent, and puts "'self'" in
  // front of them unless the directive already holds it. Does nothing when `sources` is empty: a policy
  // only grows when a page brings nonces or hashes.
  void add_sources(std::string_view name, std::span<const std::string> sources);

  [[nodiscard]] const CspDirective* find(std::string_view name) const;
  [[nodiscard]] const std::vector<CspDirective>& directives() const { return directives_; }

  // Each directive as its name followed by its sources, single blanks between; directives joined by "; ",
  // in the order they were first seen, with no trailing separator.
  [[nodiscard]] std::string serialize() const;

 private:
  CspDirective* find_mutable(std::string_view name);

  std::vector<CspDirective> directives_;
};

}  // namespace larkmoor
