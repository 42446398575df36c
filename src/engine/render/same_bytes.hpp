#pragma once
// memcmp == 0 of two arrays. The page's C library compares a byte at a time, and a frame that
// draws nothing still compares every vertex and every object's draw inputs: there eight bytes
// are compared at once.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qz {

[[gnu::always_inline]] inline bool same_bytes(const void* a, const void* b, size_t n) {
#ifdef __EMSCRIPTEN__
  auto* p = static_cast<const unsigned char*>(a);
  auto* q = static_cast<const unsigned char*>(b);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, p + i, 8);
    std::memcpy(&y, q + i, 8);
    if (x != y) return false;
  }
  for (; i < n; ++i)
    if (p[i] != q[i]) return false;
  return true;
#else
  return std::memcmp(a, b, n) == 0;
#endif
}

}  // namespace qz
