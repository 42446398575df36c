/*
 * Converts between seconds, calendar fields and text. The arithmetic runs through a day count
 * relative to 1970-01-01: one helper turns a date into days, another turns days back into a date,
 * and the epoch functions add the time of day. Parsing checks the shape, then the ranges, and goes
 * through the epoch and back to learn the weekday. The formatting functions all end in
 * format_datetime_into(), which walks the format string. Only local_now() consults the time zone.
 */
#include "engine/text/datetime.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace qz {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (month may be any
// value; it carries into the year).
long long days_from_civil(long long y, long long m, long long d) {
  // Carries months outside 1 to 12 into the year, rounding down: month 13 of 2024 becomes January
  // 2025, and month 0 becomes December 2023. The year must be adjusted before m is reduced on the
  // next line.
  y += (m - 1 >= 0 ? (m - 1) / 12 : -((12 - m) / 12));
  m = ((m - 1) % 12 + 12) % 12 + 1;
  // From here the year starts in March, which puts the leap day at its very end, so the month
  // lengths before it follow one formula.
  y -= m <= 2;
  // Division truncates towards zero, so negative years are shifted first to get the floor.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years, or 146097 days, and 719468 is the day number of 1970-01-01 counted from
  // 0000-03-01. That date gives era 4 and doe 135080, and 584388 + 135080 - 719468 is 0.
  return era * 146097 + doe - 719468;
}

void civil_from_days(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  // The corrections take out the leap days before dividing by 365. On the last day of an era, doe
  // 146096, they give 145999 / 365, which is year 399 and not 400.
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March here: 0 is March, 10 is January and 11 is February. The last two
  // belong to the next calendar year, hence the added one below.
  const long long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must already be within 1 to 12, because it indexes the table.
int days_in_month(int y, int m) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : days[m - 1];
}

// The width counts digits only and the sign comes on top: -5 at width 2 gives "-05". A longer
// number is kept whole.
std::string padded(int v, size_t width) {
  std::string s = std::to_string(v < 0 ? -v : v);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return v < 0 ? "-" + s : s;
}

// Ignores ASCII case and takes '_' in the culture for '-', so "EN_us" matches "en-US".
bool culture_is(std::string_view culture, std::string_view name) {
  if (culture.size() != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = culture[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '_') c = '-';
    char n = name[i];
    if (n >= 'A' && n <= 'Z') n = static_cast<char>(n - 'A' + 'a');
    if (c != n) return false;
  }
  return true;
}

}  // namespace

DateTime datetime_from_epoch(double seconds) {
  static const double lo = static_cast<double>(days_from_civil(1, 1, 1)) * 86400.0;
  static const double hi = static_cast<double>(days_from_civil(10000, 1, 1)) * 86400.0 - 1.0;
  if (std::isnan(seconds)) seconds = 0.0;
  // Clamped before the cast, since converting a double beyond the range of long long is undefined.
  // Infinities end at the limits; NaN was turned into 0 above because clamp would let it through.
  const long long total = static_cast<long long>(std::floor(std::clamp(seconds, lo, hi)));
  long long days = total / 86400;
  long long rest = total % 86400;
  // Division truncates towards zero, so times before 1970 need a borrow: -1 gives day 0 and rest
  // -1, which becomes day -1 and rest 86399, or 1969-12-31 23:59:59.
  if (rest < 0) rest += 86400, days -= 1;
  DateTime dt;
  civil_from_days(days, dt.year, dt.month, dt.day);
  dt.hour = static_cast<int>(rest / 3600);
  dt.minute = static_cast<int>(rest / 60 % 60);
  dt.second = static_cast<int>(rest % 60);
  // Day 0 was a Thursday, number 4. The second modulo keeps earlier days positive: day -5 gives 6,
  // a Saturday.
  dt.weekday = static_cast<int>(((days + 4) % 7 + 7) % 7);
  return dt;
}

double epoch_from_datetime(const DateTime& dt) {
  const long long days = days_from_civil(dt.year, dt.month, dt.day);
  const long long secs = days * 86400 + static_cast<long long>(dt.hour) * 3600 +
                         static_cast<long long>(dt.minute) * 60 + dt.second;
  return static_cast<double>(secs);
}

std::optional<DateTime> parse_datetime(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  // A 'd' stands for any digit and every other character must match exactly. The length is
  // compared first, so the loop and num() stay inside the text.
  static constexpr std::string_view shape = "dddd-dd-dd dd:dd:dd";
  if (s.size() != shape.size()) return std::nullopt;
  for (size_t i = 0; i < shape.size(); ++i) {
    const bool digit = s[i] >= '0' && s[i] <= '9';
    if (shape[i] == 'd' ? !digit : s[i] != shape[i]) return std::nullopt;
  }
  const auto num = [&](size_t at, size_t len) {
    int v = 0;
    for (size_t i = at; i < at + len; ++i) v = v * 10 + (s[i] - '0');
    return v;
  };
  DateTime dt;
  dt.year = num(0, 4);
  dt.month = num(5, 2);
  dt.day = num(8, 2);
  dt.hour = num(11, 2);
  dt.minute = num(14, 2);
  dt.second = num(17, 2);
  // The month is tested before the day because days_in_month() indexes its table by it.
  if (dt.year < 1 || dt.month < 1 || dt.month > 12 || dt.day < 1 ||
      dt.day > days_in_month(dt.year, dt.month) || dt.hour > 23 || dt.minute > 59 || dt.second > 59) {
    return std::nullopt;
  }
  dt.weekday = datetime_from_epoch(epoch_from_datetime(dt)).weekday;
  return dt;
}

DateTime local_now() {
  const std::time_t now = std::time(nullptr);
  // the clocks ask every frame; the local calendar changes only with the second (the page's
  // localtime goes through the browser's date maths)
  thread_local std::time_t last_at = -1;
  thread_local DateTime last;
  if (now == last_at) return last;
  std::tm tm{};
  localtime_r(&now, &tm);
  // Fills the cached value in place, so later calls within the same second return it without
  // asking localtime_r again.
  DateTime& dt = last;
  last_at = now;
  dt.year = tm.tm_year + 1900;
  dt.month = tm.tm_mon + 1;
  dt.day = tm.tm_mday;
  dt.hour = tm.tm_hour;
  dt.minute = tm.tm_min;
  // A leap second reads as the last ordinary one.
  dt.second = std::min(tm.tm_sec, 59);
  dt.weekday = tm.tm_wday;
  return dt;
}

std::string format_datetime_default(const DateTime& dt, std::string_view culture) {
  std::string out;
  format_datetime_default_into(out, dt, culture);
  return out;
}

void format_datetime_default_into(std::string& out, const DateTime& dt, std::string_view culture) {
  format_datetime_into(out, dt, culture_is(culture, "en-US") ? "M/d/yyyy h:mm:ss tt" : "yyyy/M/d H:mm:ss");
}

std::string format_datetime(const DateTime& dt, std::string_view fmt) {
  std::string out;
  format_datetime_into(out, dt, fmt);
  return out;
}

void format_datetime_into(std::string& out, const DateTime& dt, std::string_view fmt) {
  out.clear();
  size_t i = 0;
  while (i < fmt.size()) {
    const char c = fmt[i];
    size_t run = 1;
    while (i + run < fmt.size() && fmt[i + run] == c) ++run;
    // Hours 0 and 12 both show as 12 on the twelve-hour clock.
    const int hour12 = dt.hour % 12 == 0 ? 12 : dt.hour % 12;
    // Two-letter fields take two letters of a longer run, so "MMM" is
    // "MM" then "M".
    const size_t two = std::min<size_t>(run, 2);
    switch (c) {
      case 'y':
        // Unlike the other fields, a run of 'y' is used up whole. Year 2005 gives "5" for "y",
        // "05" for "yy" and "2005" for "yyyy".
        if (run >= 3) {
          out += padded(dt.year, run);
        } else {
          out += padded(dt.year % 100, run);
        }
        i += run;
        continue;
      case 'M': out += padded(dt.month, two); break;
      case 'd': out += padded(dt.day, two); break;
      case 'H': out += padded(dt.hour, two); break;
      case 'h': out += padded(hour12, two); break;
      case 'm': out += padded(dt.minute, two); break;
      case 's': out += padded(dt.second, two); break;
      case 't': out += two == 2 ? (dt.hour < 12 ? "AM" : "PM") : (dt.hour < 12 ? "A" : "P"); break;
      default:
        // There is no quoting or escape, so a field letter inside a word is still replaced: "at"
        // keeps its 'a' and turns the 't' into A or P.
        out.push_back(c);
        i += 1;
        continue;
    }
    i += two;
  }
}

}  // namespace qz
