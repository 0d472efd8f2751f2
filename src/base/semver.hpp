// Semantic versions (semver.org 2.0.0): MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD].
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace larkmoor {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // without '-'; empty when absent
  std::string build;        // without '+'; ignored by comparisons

  [[nodiscard]] std::string to_string() const;
  // Precedence as semver.org defines it: build metadata does not count.
  friend std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
  friend bool operator==(const SemVer& a, const SemVer& b) { return (a <=> b) == 0; }
};

// Precedence, then build metadata: none ranks below some, otherwise identifiers compare as pre-release ones
// do. Orders releases that differ only in their build.
[[nodiscard]] std::strong_ordering compare_with_build(const SemVer& a, const SemVer& b);

// Strict parse: no leading zeros in numeric parts, no "v" prefix, no surrounding blanks.
[[nodiscard]] Result<SemVer> parse_semver(std::string_view text);

}  // namespace larkmoor
