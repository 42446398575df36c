#pragma once
// Floating-point text conversion for every face. The browser's C++ library has no floating
// std::from_chars / std::to_chars, so parsing goes through fast_float and printing through {fmt}
// (header-only); both are exact, so every face reads and writes the same numbers.
#include <fast_float/fast_float.h>

#include <charconv>
#include <cmath>
#include <system_error>

namespace qz {

// std::from_chars for float and double (general format, no leading '+', "inf" and "nan" taken),
// with its out-of-range answer: a value too large for the type, or too small to be anything but
// zero, is errc::result_out_of_range and leaves `out` as it was.
template <class F>
std::from_chars_result float_from_chars(const char* first, const char* last, F& out) {
  F v{};
  auto r = fast_float::from_chars(first, last, v);
  std::from_chars_result res{r.ptr, r.ec};
  if (r.ec != std::errc()) return res;
  const char* p = first;
  if (p != r.ptr && *p == '-') ++p;
  bool named = p != r.ptr && (*p == 'i' || *p == 'I' || *p == 'n' || *p == 'N');
  if (!named) {
    bool nonzero = false;
    for (const char* q = p; q != r.ptr && *q != 'e' && *q != 'E'; ++q)
      nonzero = nonzero || (*q >= '1' && *q <= '9');
    // fast_float rounds an overflow to infinity and an underflow to zero
    if (std::isinf(v) || (v == 0 && nonzero)) {
      res.ec = std::errc::result_out_of_range;
      return res;
    }
  }
  out = v;
  return res;
}

}  // namespace qz
