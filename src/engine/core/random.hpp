#pragma once

#include <cstdint>

namespace qz {

// Seeded random source that gives the same sequence on every platform: the
// generator and the mapping to ranges are our own, not the standard
// library's distributions.
class Random {
 public:
  explicit Random(uint64_t seed = 1);
  void seed(uint64_t seed);

  // Uniform in [lo, hi_exclusive); lo when the range is empty.
  int range(int lo, int hi_exclusive);
  // Uniform in [lo, hi_inclusive], both ends reachable.
  float range(float lo, float hi_inclusive);
  // Uniform in [0, 1], both ends reachable.
  float value();

  uint64_t next_u64();

 private:
  uint64_t s_[4];
};

// The one source the whole app draws from.
Random& shared_random();

}  // namespace qz
