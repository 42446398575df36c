// One frame step of the whole scene with the router running and a screen shown.
#include "alloc_count.hpp"
#include "bench_host.hpp"

namespace {

void BM_FrameStep(benchmark::State& state) {
  qz::bench::BenchHost app(state);
  if (!app.ok() || !app.show_screen(static_cast<int>(state.range(0)), state)) return;
  app.frames(120);  // let the screen's opening tweens settle into their steady per-frame work
  uint64_t allocs = qz::bench::allocations();
  for (auto _ : state) app.step();
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(qz::bench::allocations() - allocs),
                                                benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FrameStep)->DenseRange(0, 12)->Unit(benchmark::kMicrosecond);

}  // namespace
