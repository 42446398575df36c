#pragma once
// Heap allocations made by this process so far (counted by the benchmarks' operator new), so a
// benchmark can report what its steady state allocates per iteration.
#include <cstdint>

namespace qz::bench {
uint64_t allocations();
}  // namespace qz::bench
