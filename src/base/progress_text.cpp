#include "base/progress_text.hpp"

#include <array>
#include <cstdio>
#include <string_view>

#include "base/translation.hpp"

namespace larkmoor {
namespace {

// `pattern` (a translated text) with its one "{}" replaced by `value`; a translation that lost the
// placeholder keeps its own words.
std::string filled(const char* pattern, std::string_view value) {
  std::string text = pattern;
  if (const std::size_t at = text.find("{}"); at != std::string::npos) {
    text.replace(at, 2, value);
  }
  return text;
}

std::string filled(const char* pattern, std::string_view first, std::string_view second) {
  std::string text = pattern;
  const std::size_t at = text.find("{}");
  if (at == std::string::npos) {
    return text;
  }
  text.replace(at, 2, first);
  if (const std::size_t next = text.find("{}", at + first.size()); next != std::string::npos) {
    text.replace(next, 2, second);
  }
  return text;
}

std::string one_decimal(double value) {
  std::array<char, 32> digits{};
  std::snprintf(digits.data(), digits.size(), "%.1f", value);
  return digits.data();
}

}  // namespace

std::string byte_size_text(std::uint64_t bytes) {
  if (bytes < 1000) {
    return filled(tr_plural("{} byte", "{} bytes", static_cast<unsigned long>(bytes)), std::to_string(bytes));
  }
  // Each unit is taken while the number would round below 1000 in it, so that 999 950 bytes reads "1.0 MB",
  // not "1000.0 kB".
  static constexpr std::array<const char*, 4> kUnits = {"{} kB", "{} MB", "{} GB", "{} TB"};
  double value = static_cast<double>(bytes) / 1000.0;
  std::size_t unit = 0;
  while (unit + 1 < kUnits.size() && value >= 999.95) {
    value /= 1000.0;
    ++unit;
  }
  return filled(tr(kUnits[unit]), one_decimal(value));
}

std::string time_left_text(std::chrono::steady_clock::duration left) {
  using std::chrono::ceil;
  const auto seconds = std::max<long long>(1, ceil<std::chrono::seconds>(left).count());
  if (seconds < 60) {
    return filled(tr_plural("{} second left", "{} seconds left", static_cast<unsigned long>(seconds)),
                  std::to_string(seconds));
  }
  const long long minutes = (seconds + 59) / 60;
  if (minutes < 60) {
    return filled(tr_plural("{} minute left", "{} minutes left", static_cast<unsigned long>(minutes)),
                  std::to_string(minutes));
  }
  const long long hours = (minutes + 59) / 60;
  return filled(tr_plural("{} hour left", "{} hours left", static_cast<unsigned long>(hours)),
                std::to_string(hours));
}

std::string transfer_progress_text(std::uint64_t received, std::optional<std::uint64_t> total,
                                   std::optional<std::chrono::steady_clock::duration> left) {
  // A server that sent more than it announced has no meaningful total.
  const bool known_total = total && *total >= received;
  std::string text = known_total ? filled(tr("{} of {}"), byte_size_text(received), byte_size_text(*total))
                                 : byte_size_text(received);
  if (known_total && left) {
    // Between the sizes and the time left.
    text = filled(tr("{}, {}"), text, time_left_text(*left));
  }
  return text;
}

}  // namespace larkmoor
