#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>

namespace qz {

// Custom numeric pattern: '0' is a digit that is always written, the first
// '.' is the decimal point, every other character is copied. The value is
// rounded half away from zero to the number of '0's after the point. With no
// '0' before the point, a zero integer part writes no digit (".00" of 0.5 is
// ".50"); integer digits beyond the pattern's all stand at its first '0'
// ("0 0" of 123 is "12 3").
// A double is taken at up to 15 significant digits, a float at its shortest
// form of at most 7, and the rounding is done on that decimal text, so 0.899f
// behaves as 0.899.
std::string format_pattern(double value, std::string_view pattern);
std::string format_pattern(float value, std::string_view pattern);
std::string format_pattern_integer(long long value, std::string_view pattern);
template <std::integral T>
std::string format_pattern(T value, std::string_view pattern) {
  return format_pattern_integer(static_cast<long long>(value), pattern);
}

// Shortest plain form, no trailing zeros: at most 7 significant digits for a
// float, 15 for a double. Exponent form ("1E-05", "1E+07") only for very
// small or very large values.
std::string format_general(float v);
std::string format_general(double v);

// Fixed point with `decimals` digits after the point, halves away from zero
// ("F1" of -15 is "-15.0").
std::string format_fixed(double v, int decimals);
std::string format_fixed(float v, int decimals);

std::string format_int(long long v);

template <std::integral T>
std::string format_general(T v) {
  return format_int(static_cast<long long>(v));
}
template <std::integral T>
std::string format_fixed(T v, int decimals) {
  return format_fixed(static_cast<double>(v), decimals);
}

// Strict parsing: optional surrounding blanks, an optional sign, then digits
// (for floats with an optional fraction and exponent) and nothing else.
// Empty text, garbage and out-of-range values give nullopt.
std::optional<int> parse_int(std::string_view s);
std::optional<float> parse_float(std::string_view s);

}  // namespace qz
