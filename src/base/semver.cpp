/*
 * Parses, prints and orders versions. parse_semver cuts the text from the back, build first, then
 * pre-release, and checks each suffix before it converts the three numbers. Both orderings rest on
 * compare_identifiers, which splits the suffixes again at each call, since SemVer keeps them as
 * plain text. The comparisons don't validate what they are given.
 */
#include "base/semver.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <tuple>
#include <vector>

namespace larkmoor {
namespace {

bool is_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_numeric_part(std::string_view text) {
  return is_digits(text) && (text.size() == 1 || text[0] != '0');
}

bool is_identifier(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Yields one more part than there are dots, empty ones included: "a..b" gives three, "" gives one.
// That is how the parser catches a stray dot or an empty suffix. The views point into the caller's
// text and must not outlive it.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t dot; (dot = text.find('.')) != std::string_view::npos; text.remove_prefix(dot + 1)) {
    parts.push_back(text.substr(0, dot));
  }
  parts.push_back(text);
  return parts;
}

// The result is empty when the value doesn't fit 64 bits, as with 18446744073709551616.
std::optional<std::uint64_t> to_number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// Dot-separated identifiers in order: numeric ones by value and below alphanumeric ones, alphanumeric ones
// byte by byte; a proper prefix ranks lower.
std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
  const auto left = split_dots(a);
  const auto right = split_dots(b);
  for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
    const bool left_numeric = is_digits(left[i]);
    const bool right_numeric = is_digits(right[i]);
    std::strong_ordering order = std::strong_ordering::equal;
    if (left_numeric && right_numeric) {
      // Digits are compared without conversion, so a long number can't overflow. In a parsed
      // pre-release, which has no leading zeros, the longer number is larger: "9" is below "10".
      order = left[i].size() != right[i].size() ? left[i].size() <=> right[i].size() : left[i] <=> right[i];
    } else if (left_numeric != right_numeric) {
      order = left_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      order = left[i] <=> right[i];
    }
    if (order != 0) {
      return order;
    }
  }
  // The shared parts are all equal, so the count decides: "alpha" is below "alpha.1".
  return left.size() <=> right.size();
}

std::strong_ordering compare_pre_release(std::string_view a, std::string_view b) {
  // A version without a pre-release ranks above one with it.
  if (a.empty() || b.empty()) {
    // true ranks above false, so the empty side is greater; two empty ones are equal.
    return a.empty() <=> b.empty();
  }
  return compare_identifiers(a, b);
}

}  // namespace

std::string SemVer::to_string() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) {
    text += "-" + pre_release;
  }
  if (!build.empty()) {
    text += "+" + build;
  }
  return text;
}

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
  if (auto order = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); order != 0) {
    return order;
  }
  return compare_pre_release(a.pre_release, b.pre_release);
}

std::strong_ordering compare_with_build(const SemVer& a, const SemVer& b) {
  if (auto order = a <=> b; order != 0) {
    return order;
  }
  // A version without build metadata ranks below one with it.
  if (a.build.empty() || b.build.empty()) {
    // The operands are swapped compared with compare_pre_release, which reverses the rule.
    return b.build.empty() <=> a.build.empty();
  }
  return compare_identifiers(a.build, b.build);
}

Result<SemVer> parse_semver(std::string_view text) {
  const auto invalid = [&] { return fail(ErrorCode::kInvalidArgument, "invalid semantic version"); };
  SemVer version;
  // Build is cut off first because it may hold a "-": in "1.0.0+a-b" the dash must not start a
  // pre-release.
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    version.build = text.substr(plus + 1);
    text = text.substr(0, plus);
    if (!std::ranges::all_of(split_dots(version.build), is_identifier)) {
      return invalid();
    }
  }
  // Only the first "-" separates; later ones belong to the pre-release, as in "1.0.0-x-y".
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    version.pre_release = text.substr(dash + 1);
    text = text.substr(0, dash);
    for (std::string_view part : split_dots(version.pre_release)) {
      // Leading zeros matter only in purely numeric identifiers: "01" is refused, "01a" passes.
      // Build metadata accepts both.
      if (!is_identifier(part) || (is_digits(part) && !is_numeric_part(part))) {
        return invalid();
      }
    }
  }
  const auto core = split_dots(text);
  if (core.size() != 3 || !std::ranges::all_of(core, is_numeric_part)) {
    return invalid();
  }
  const auto major = to_number(core[0]);
  const auto minor = to_number(core[1]);
  const auto patch = to_number(core[2]);
  // Well-formed digits can still be too large.
  if (!major || !minor || !patch) {
    return invalid();
  }
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

}  // namespace larkmoor
