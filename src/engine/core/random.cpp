/*
 * Turns a 64-bit seed into repeatable pseudo-random integers and floats. Seeding fills the four
 * state words, and next_u64 advances them on each draw; the ranged calls shape its output. The
 * same seed and order of calls therefore give the same values.
 */
#include "engine/core/random.hpp"

#include <cmath>

namespace qz {
namespace {

uint64_t splitmix64(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// k must lie in 1 to 63, since a shift by 64 is undefined.
uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

Random::Random(uint64_t seed) { this->seed(seed); }

void Random::seed(uint64_t seed) {
  // splitmix64 never yields an all-zero state, which xoshiro cannot leave.
  uint64_t x = seed;
  for (auto& s : s_) s = splitmix64(x);
}

// xoshiro256**
uint64_t Random::next_u64() {
  const uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

int Random::range(int lo, int hi_exclusive) {
  // An empty or reversed range returns lo without advancing the state.
  if (hi_exclusive <= lo) return lo;
  // Widening first keeps a span such as INT_MIN to INT_MAX from overflowing int.
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi_exclusive) - lo);
  // Rejection keeps every value equally likely.
  const uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  uint64_t r;
  do {
    r = next_u64();
  } while (r >= limit);
  return static_cast<int>(static_cast<int64_t>(lo) + static_cast<int64_t>(r % span));
}

float Random::value() {
  // 24 bits over 2^24 - 1 steps: exact in a float, and 1 is reachable.
  constexpr uint64_t steps = (1ULL << 24) - 1;
  return static_cast<float>(static_cast<double>(next_u64() >> 40) / static_cast<double>(steps));
}

float Random::range(float lo, float hi_inclusive) {
  if (!std::isfinite(lo) || !std::isfinite(hi_inclusive)) return lo;
  const double t = value();
  const double v = static_cast<double>(lo) + (static_cast<double>(hi_inclusive) - lo) * t;
  float f = static_cast<float>(v);
  // The bounds may come reversed, so they are ordered before the clamp against rounding.
  const float a = lo < hi_inclusive ? lo : hi_inclusive;
  const float b = lo < hi_inclusive ? hi_inclusive : lo;
  if (f < a) f = a;
  if (f > b) f = b;
  return f;
}

Random& shared_random() {
  // Callers share one sequence, so each draw changes what the next caller gets.
  static Random source;
  return source;
}

}  // namespace qz
