// RFC 3339 date-times ("2026-12-14T16:40:13.25+01:00"): a strict reader and the canonical writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace larkmoor {

struct DateTime {
  int year = 0;  // 0 to 9999
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  std::uint32_t nanosecond = 0;
  int offset_minutes = 0;  // east of UTC
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// "T" or "t" between date and time, "Z", "z" or a numeric offset, a fraction of up to nine digits. The
// error says which part is wrong ("the day is out of range").
[[nodiscard]] Result<DateTime> parse_rfc3339(std::string_view text);

// "YYYY-MM-DDTHH:MM:SS", the fraction without trailing zeros (none when zero), then "Z" for UTC or the
// offset.
[[nodiscard]] std::string format_rfc3339(const DateTime& time);

}  // namespace larkmoor
