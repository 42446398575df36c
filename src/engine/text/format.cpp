/*
 * Turns numbers into text and text into numbers. Floating values are first written by {fmt}, read
 * back into a Decimal of digits and a point position, and then rounded and laid out on those
 * decimal digits, so binary noise does not show. Pattern, general and fixed forms differ only in
 * that last layout step, and integers enter the pattern form through their own exact conversion.
 * NaN and infinities are answered before a Decimal is made. Parsing is separate: it checks the
 * shape by hand before it accepts a value.
 */
#include "engine/text/format.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

#include "engine/text/numbers.hpp"

namespace qz {
namespace {

// A decimal number: value = 0.<digits> * 10^point, digits without leading or
// trailing zeros; zero has no digits.
struct Decimal {
  bool neg = false;
  std::string digits;
  // Where the point stands relative to the first digit. 12.5 is digits "125" with point 2, 120 is
  // "12" with point 3, and 0.05 is "5" with point -1.
  int point = 0;
};

void trim(Decimal& d) {
  size_t lead = 0;
  while (lead < d.digits.size() && d.digits[lead] == '0') ++lead;
  d.digits.erase(0, lead);
  // Dropping a leading zero moves the point, while dropping a trailing one does not: "00120" with
  // point 5 becomes "12" with point 3, still 120.
  d.point -= static_cast<int>(lead);
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.point = 0;
}

// Reads what {fmt} writes for a number: "-ddd.ddd", "d.ddde+XX" or "de-XX".
Decimal from_text(std::string_view s) {
  Decimal d;
  size_t i = 0;
  if (i < s.size() && s[i] == '-') d.neg = true, ++i;
  int exp = 0;
  int before_point = 0;
  bool seen_point = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      d.digits.push_back(c);
      if (!seen_point) ++before_point;
    } else if (c == '.') {
      seen_point = true;
    } else if (c == 'e' || c == 'E') {
      const char* b = s.data() + i + 1;
      // from_chars accepts a minus but not a plus, so the plus {fmt} writes is skipped by hand.
      if (*b == '+') ++b;
      std::from_chars(b, s.data() + s.size(), exp);
      break;
    }
  }
  // For "1.5e+03" one digit stands before the point and the exponent is 3, giving digits "15" with
  // point 4, which is 1500.
  d.point = before_point + exp;
  trim(d);
  return d;
}

// Shortest form that reads back as the same value, unless that needs more
// than max_digits, in which case the value is rounded to max_digits.
template <typename F>
Decimal to_decimal(F v, int max_digits) {
  char buf[96];
  auto r = fmt::format_to_n(buf, sizeof buf, "{}", v);
  // format_to_n reports the full length the text would need, which can exceed what was written, so
  // the view is held to the buffer.
  Decimal d = from_text(std::string_view(buf, r.size < sizeof buf ? r.size : sizeof buf));
  if (static_cast<int>(d.digits.size()) > max_digits) {
    // Exponent form has one digit before the point, hence max_digits - 1 after it. The double 0.1
    // + 0.2 prints as 0.30000000000000004, which is 17 digits; rounded to 15 and trimmed it is
    // just "3" with point 0.
    r = fmt::format_to_n(buf, sizeof buf, "{:.{}e}", v, max_digits - 1);
    d = from_text(std::string_view(buf, r.size < sizeof buf ? r.size : sizeof buf));
  }
  return d;
}

Decimal integer_decimal(long long v) {
  Decimal d;
  d.neg = v < 0;
  // Magnitude through unsigned so the most negative value survives.
  unsigned long long m =
      d.neg ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  // Keeps all the digits, with no limit like the one in to_decimal().
  d.digits = std::to_string(m);
  d.point = static_cast<int>(d.digits.size());
  trim(d);
  return d;
}

// Rounds half away from zero to `decimals` digits after the point.
void round_to(Decimal& d, int decimals) {
  // The number of leading digits that survive. 1.25 to one decimal has point 1, so two are kept;
  // the third is 5 and "12" becomes "13", or 1.3.
  const long long keep = static_cast<long long>(d.point) + decimals;
  if (keep >= static_cast<long long>(d.digits.size())) return;
  // The first digit lies beyond the one that decides the rounding, so the value is zero: 0.04 to
  // no decimals gives keep -1. With 0.5, keep is 0 and the 5 itself still rounds up to 1.
  if (keep < 0) {
    d.digits.clear();
    trim(d);
    return;
  }
  const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
  d.digits.resize(static_cast<size_t>(keep));
  if (up) {
    // Carries through nines. When all kept digits were nines a new leading 1 moves the point: 9.99
    // to one decimal goes from "99" to "00" to "100" with point 2, which is 10.
    size_t i = d.digits.size();
    while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
    if (i == 0) {
      d.digits.insert(d.digits.begin(), '1');
      d.point += 1;
    } else {
      d.digits[i - 1] += 1;
    }
  }
  trim(d);
}

// Puts back the trailing zeros that trim() removed: "12" with point 4 gives "1200". Values below 1
// give an empty string, and the caller decides whether a 0 is shown.
std::string integer_digits(const Decimal& d) {
  if (d.point <= 0) return {};
  std::string s = d.digits.substr(0, static_cast<size_t>(d.point));
  s.resize(static_cast<size_t>(d.point), '0');
  return s;
}

std::string fraction_digits(const Decimal& d, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    // Positions before the first digit or after the last read as '0', so 0.05 with point -1 gives
    // "05" for two places.
    const long long at = static_cast<long long>(d.point) + i;
    s.push_back(at >= 0 && at < static_cast<long long>(d.digits.size()) ? d.digits[static_cast<size_t>(at)]
                                                                        : '0');
  }
  return s;
}

std::string non_finite(double v) {
  if (std::isnan(v)) return "NaN";
  return v < 0 ? "-Infinity" : "Infinity";
}

// Only '0' and the first '.' have a meaning in a pattern; other characters, '#' included, are
// copied. The number of zeros after the point sets the rounding, and those before it the least
// number of integer digits: 5 in "000" gives "005".
std::string apply_pattern(Decimal d, std::string_view pattern) {
  const size_t dot = pattern.find('.');
  const std::string_view int_part = pattern.substr(0, dot);
  const std::string_view frac_part =
      dot == std::string_view::npos ? std::string_view{} : pattern.substr(dot + 1);
  int int_zeros = 0;
  int frac_zeros = 0;
  for (char c : int_part) int_zeros += c == '0';
  for (char c : frac_part) frac_zeros += c == '0';
  const bool has_placeholder = int_zeros + frac_zeros > 0;

  round_to(d, frac_zeros);
  std::string digits = integer_digits(d);
  // Padding up to int_zeros guarantees a digit for each '0', so the --left below cannot run past
  // the front.
  if (static_cast<int>(digits.size()) < int_zeros)
    digits.insert(0, static_cast<size_t>(int_zeros) - digits.size(), '0');
  const std::string frac = fraction_digits(d, frac_zeros);

  // Integer section, right to left: each '0' takes the last digit still
  // unwritten; the leftmost '0' takes all that remain.
  std::string int_text;
  size_t left = digits.size();
  int zeros_seen = 0;
  for (size_t i = int_part.size(); i-- > 0;) {
    const char c = int_part[i];
    if (c != '0') {
      int_text.insert(int_text.begin(), c);
      continue;
    }
    ++zeros_seen;
    // With 12345678 in "000-0000" the four right zeros take 5678, the next two take 4 and 3, and
    // the leftmost takes the remaining "12", giving "1234-5678".
    if (zeros_seen == int_zeros) {
      int_text.insert(0, digits, 0, left);
      left = 0;
    } else {
      int_text.insert(int_text.begin(), digits[--left]);
    }
  }
  // No '0' before the point: integer digits stand right before it.
  if (int_zeros == 0 && has_placeholder) int_text += digits;

  std::string out;
  // Tested after rounding, so -0.04 in "0.0" gives "0.0" without a sign. The minus goes before any
  // literal text: -5 in "$0" gives "-$5".
  if (d.neg && !d.digits.empty() && has_placeholder) out.push_back('-');
  out += int_text;
  if (dot != std::string_view::npos) {
    // The point is written only when a zero follows it somewhere. frac holds exactly one digit for
    // each such zero, which keeps next in range.
    if (frac_zeros > 0) out.push_back('.');
    size_t next = 0;
    for (char c : frac_part) out.push_back(c == '0' ? frac[next++] : c);
  }
  return out;
}

// Plain or exponent layout of the general form; `precision` decides where
// exponent form begins.
std::string general_layout(const Decimal& d, int precision) {
  // Zero has no digits to lay out, and negative zero loses its sign here.
  if (d.digits.empty()) return "0";
  std::string out = d.neg ? "-" : "";
  const int exp = d.point - 1;
  // 0.0001 has exponent -4 and stays plain, while 0.00001 becomes "1E-05". At precision 7, 1234567
  // stays plain and 12345678 becomes "1.234568E+07".
  if (exp < -4 || exp >= precision) {
    out.push_back(d.digits[0]);
    if (d.digits.size() > 1) {
      out.push_back('.');
      out.append(d.digits, 1);
    }
    out += exp < 0 ? "E-" : "E+";
    const int mag = exp < 0 ? -exp : exp;
    if (mag < 10) out.push_back('0');
    out += std::to_string(mag);
    return out;
  }
  if (d.point <= 0) {
    out += "0.";
    // The zeros between the point and the first digit: 0.05 has point -1 and gets one.
    out.append(static_cast<size_t>(-d.point), '0');
    out += d.digits;
    return out;
  }
  out += integer_digits(d);
  if (static_cast<int>(d.digits.size()) > d.point) {
    out.push_back('.');
    out.append(d.digits, static_cast<size_t>(d.point));
  }
  return out;
}

std::string fixed_layout(Decimal d, int decimals) {
  if (decimals < 0) decimals = 0;
  round_to(d, decimals);
  // The sign is decided after rounding, so -0.04 to one decimal is "0.0". Unlike the pattern form,
  // an empty integer part always shows a 0.
  std::string out = d.neg && !d.digits.empty() ? "-" : "";
  const std::string ints = integer_digits(d);
  out += ints.empty() ? "0" : ints;
  if (decimals > 0) {
    out.push_back('.');
    out += fraction_digits(d, decimals);
  }
  return out;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view strip_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal exponent of the first significant digit of a checked unsigned
// number text ("123" gives 3, "0.01" gives -1), saturated far outside the
// float range.
long long decimal_order(std::string_view s) {
  long long order = 0;
  bool seen = false;
  size_t i = 0;
  for (; i < s.size() && is_digit(s[i]); ++i) {
    if (s[i] != '0') seen = true;
    if (seen) ++order;
  }
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && is_digit(s[i]); ++i) {
      if (seen) continue;
      if (s[i] != '0')
        seen = true;
      else
        --order;
    }
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool neg = false;
    // Reading s[i] relies on parse_float() having already found at least one digit in the
    // exponent.
    if (s[i] == '+' || s[i] == '-') neg = s[i++] == '-';
    long long e = 0;
    // The cap keeps an exponent of any length from overflowing, while still leaving it far beyond
    // what a float can hold.
    for (; i < s.size(); ++i) e = std::min(e * 10 + (s[i] - '0'), 1000000LL);
    order += neg ? -e : e;
  }
  return order;
}

}  // namespace

std::string format_pattern(double value, std::string_view pattern) {
  if (!std::isfinite(value)) return non_finite(value);
  return apply_pattern(to_decimal(value, 15), pattern);
}

std::string format_pattern(float value, std::string_view pattern) {
  if (!std::isfinite(value)) return non_finite(value);
  return apply_pattern(to_decimal(value, 7), pattern);
}

std::string format_pattern_integer(long long value, std::string_view pattern) {
  return apply_pattern(integer_decimal(value), pattern);
}

// A float should come in through this overload. Widened to double, 0.1f would be shown to 15
// digits as 0.100000001490116 instead of 0.1.
std::string format_general(float v) {
  if (!std::isfinite(v)) return non_finite(v);
  return general_layout(to_decimal(v, 7), 7);
}

std::string format_general(double v) {
  if (!std::isfinite(v)) return non_finite(v);
  return general_layout(to_decimal(v, 15), 15);
}

std::string format_fixed(double v, int decimals) {
  if (!std::isfinite(v)) return non_finite(v);
  return fixed_layout(to_decimal(v, 15), decimals);
}

std::string format_fixed(float v, int decimals) {
  if (!std::isfinite(v)) return non_finite(v);
  return fixed_layout(to_decimal(v, 7), decimals);
}

std::string format_int(long long v) { return std::to_string(v); }

std::optional<int> parse_int(std::string_view s) {
  s = strip_blanks(s);
  bool neg = false;
  // One sign at most is taken off, so "+-5" fails in the digit loop, and a sign alone fails as
  // empty.
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  long long v = 0;
  for (char c : s) {
    if (!is_digit(c)) return std::nullopt;
    v = v * 10 + (c - '0');
    // Checked at every digit, so v cannot overflow however long the text is. One above the maximum
    // is let through because -2147483648 needs it; without the minus the check after the loop
    // refuses it.
    if (v > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return std::nullopt;
  }
  if (neg) v = -v;
  if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min()) return std::nullopt;
  return static_cast<int>(v);
}

std::optional<float> parse_float(std::string_view s) {
  s = strip_blanks(s);
  bool neg = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  // Check the shape by hand: from_chars would also take "inf" and "nan".
  size_t i = 0;
  size_t mantissa_digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++mantissa_digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++mantissa_digits;
  }
  // A digit is needed on at least one side of the point: "5." and ".5" pass, "." does not.
  if (mantissa_digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;

  float v = 0.0f;
  const auto r = float_from_chars(s.data(), s.data() + s.size(), v);
  // This error covers both ends of the range. "1e99" has order 100 and is refused, while "1e-99"
  // has order -98 and becomes 0.
  if (r.ec == std::errc::result_out_of_range) {
    // Too large is an error; too small is simply zero. The decimal
    // exponent of the leading digit tells which.
    if (decimal_order(s) > 0) return std::nullopt;
    v = 0.0f;
  } else if (r.ec != std::errc() || r.ptr != s.data() + s.size()) {
    return std::nullopt;
  }
  // The sign was taken off before conversion and is put back here, so "-0" and tiny negative
  // values give negative zero.
  return neg ? -v : v;
}

}  // namespace qz
