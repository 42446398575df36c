#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qz {

struct DateTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int weekday = 4;  // 0 is Sunday
  bool operator==(const DateTime&) const = default;
};

// Wall-clock seconds, no time zone applied either way. Fractions of a second
// are dropped towards the past; values are held to the years 1 to 9999.
DateTime datetime_from_epoch(double seconds_since_epoch_local);
double epoch_from_datetime(const DateTime& dt);

// Exactly "YYYY-MM-DD HH:MM:SS" (surrounding blanks allowed), a real
// calendar date and time of day; anything else gives nullopt.
std::optional<DateTime> parse_datetime(std::string_view s);

// The real clock in the local time zone.
DateTime local_now();

// The culture's default date-time text: zh-CN "yyyy/M/d H:mm:ss", en-US
// "M/d/yyyy h:mm:ss tt"; an unknown culture reads as zh-CN.
std::string format_datetime_default(const DateTime& dt, std::string_view culture);

// Custom form with yyyy, yy, y, MM, M, dd, d, HH, H, hh, h, mm, m, ss, s, tt
// and t; every other character is copied.
std::string format_datetime(const DateTime& dt, std::string_view fmt);

// The same two written into `out`, reusing its room: a clock shown every frame allocates nothing.
void format_datetime_into(std::string& out, const DateTime& dt, std::string_view fmt);
void format_datetime_default_into(std::string& out, const DateTime& dt, std::string_view culture);

}  // namespace qz
