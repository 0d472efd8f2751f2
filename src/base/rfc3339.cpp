/*
 * Reads date-times with a cursor that moves left to right over the text, and writes them back.
 * parse_rfc3339 checks each number against its range before it reads the next, so the first bad
 * part decides the error. The time stays local with its offset beside it; neither direction
 * converts to UTC.
 */
#include "base/rfc3339.hpp"

#include <cstdio>
#include <optional>

namespace larkmoor {
namespace {

// A cursor over text it doesn't own. at_ never passes the end, so the subtraction in digits can't
// wrap.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Exactly `count` digits.
  std::optional<int> digits(std::size_t count) {
    if (text_.size() - at_ < count) {
      return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = text_[at_ + i];
      if (c < '0' || c > '9') {
        return std::nullopt;
      }
      value = value * 10 + (c - '0');
    }
    // Moved only on success, so a failed read leaves the cursor where it was; the fraction loop
    // relies on that to stop at "Z" or a sign.
    at_ += count;
    return value;
  }

  bool take(std::string_view choices) {
    if (at_ < text_.size() && choices.find(text_[at_]) != std::string_view::npos) {
      ++at_;
      return true;
    }
    return false;
  }

  [[nodiscard]] char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  [[nodiscard]] bool done() const { return at_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

bool is_leap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` must be 1 to 12, as it indexes the table.
int days_in_month(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

std::unexpected<Error> invalid(std::string_view what) {
  return fail(ErrorCode::kInvalidArgument, std::string(what));
}

// A number of `count` digits after `separator` (none when empty), within [low, high].
std::optional<int> field(Reader& reader, std::string_view separator, std::size_t count, int low, int high) {
  if (!separator.empty() && !reader.take(separator)) {
    return std::nullopt;
  }
  const auto value = reader.digits(count);
  return value && *value >= low && *value <= high ? value : std::nullopt;
}

}  // namespace

Result<DateTime> parse_rfc3339(std::string_view text) {
  Reader reader(text);
  DateTime time;
  const auto year = field(reader, "", 4, 0, 9999);
  // Read only if the year succeeded; `year` then tells which of the two failed.
  const auto month = year ? field(reader, "-", 2, 1, 12) : std::nullopt;
  if (!month) {
    return invalid(year ? "the month is missing or out of range" : "the year is missing or malformed");
  }
  // The limit depends on year and month, so 2023-02-29 is refused and 2024-02-29 accepted.
  const auto day = field(reader, "-", 2, 1, days_in_month(*year, *month));
  if (!day) {
    return invalid("the day is missing or out of range");
  }
  if (!reader.take("Tt")) {
    return invalid("expected \"T\" between the date and the time");
  }
  const auto hour = field(reader, "", 2, 0, 23);
  const auto minute = hour ? field(reader, ":", 2, 0, 59) : std::nullopt;
  // The limit is 59, so a leap second written as 60 is refused.
  const auto second = minute ? field(reader, ":", 2, 0, 59) : std::nullopt;
  if (!second) {
    return invalid("the time is missing or out of range");
  }
  time = DateTime{*year, *month, *day, *hour, *minute, *second, 0, 0};
  if (reader.take(".")) {
    // ".25" adds 2 * 100,000,000 and 5 * 10,000,000, giving 250,000,000. The ninth digit has scale
    // 1, after which scale is 0 and a tenth is refused.
    std::uint32_t scale = 100'000'000;
    bool any = false;
    while (const auto digit = reader.digits(1)) {
      if (scale == 0) {
        return invalid("the fraction of a second has more than nine digits");
      }
      time.nanosecond += static_cast<std::uint32_t>(*digit) * scale;
      scale /= 10;
      any = true;
    }
    if (!any) {
      return invalid("the fraction of a second has no digits");
    }
  }
  if (!reader.take("Zz")) {
    // Read before take, which consumes the sign without telling which one it was.
    const char sign = reader.peek();
    const auto offset_hours = reader.take("+-") ? field(reader, "", 2, 0, 23) : std::nullopt;
    const auto offset_minutes = offset_hours ? field(reader, ":", 2, 0, 59) : std::nullopt;
    if (!offset_minutes) {
      return invalid("the offset is missing or malformed");
    }
    // The sign covers hours and minutes: "-01:30" gives -90.
    time.offset_minutes = (sign == '-' ? -1 : 1) * (*offset_hours * 60 + *offset_minutes);
  }
  if (!reader.done()) {
    return invalid("unexpected characters after the date-time");
  }
  return time;
}

std::string format_rfc3339(const DateTime& time) {
  char text[64];
  int length = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", time.year, time.month,
                             time.day, time.hour, time.minute, time.second);
  std::string result(text, static_cast<std::size_t>(length));
  if (time.nanosecond != 0) {
    // The added billion keeps leading zeros: 5,000,000 becomes "1005000000", then "005000000",
    // then "005".
    std::string fraction = std::to_string(1'000'000'000U + time.nanosecond).substr(1);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    result += "." + fraction;
  }
  // "-00:00" parses to 0 as well, so it comes back as "Z".
  if (time.offset_minutes == 0) {
    return result + "Z";
  }
  const int magnitude = time.offset_minutes < 0 ? -time.offset_minutes : time.offset_minutes;
  length = std::snprintf(text, sizeof text, "%c%02d:%02d", time.offset_minutes < 0 ? '-' : '+',
                         magnitude / 60, magnitude % 60);
  return result + std::string(text, static_cast<std::size_t>(length));
}

}  // namespace larkmoor
