// Building the draw list of each screen of the whole terminal, as the window does every frame.
#include "alloc_count.hpp"
#include "bench_host.hpp"
#include "engine/frame/frame_builder.hpp"

namespace {

void BM_DrawListOfScreen(benchmark::State& state) {
  qz::bench::BenchHost app(state);
  if (!app.ok() || !app.show_screen(static_cast<int>(state.range(0)), state)) return;
  app.frames(240);  // openings settle, the about panel is open
  qz::DrawList list;
  qz::build_draw_list(app.scene(), list);  // glyphs rasterised once, as after the first frame
  uint64_t allocs = qz::bench::allocations();
  for (auto _ : state) {
    qz::build_draw_list(app.scene(), list);
    benchmark::DoNotOptimize(list.vertices().data());
  }
  state.counters["vertices"] = static_cast<double>(list.vertices().size());
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(qz::bench::allocations() - allocs),
                                                benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DrawListOfScreen)->DenseRange(0, 12)->Unit(benchmark::kMicrosecond);

}  // namespace
