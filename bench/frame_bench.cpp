// One frame step of the whole scene with the router running and a screen shown.
#include "alloc_count.hpp"
#include "bench_host.hpp"
#include "engine/frame/draw_inputs.hpp"
#include "engine/frame/frame_builder.hpp"
#include "engine/render/draw_list.hpp"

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

// What the page's wasm does each animation frame: the step, the draw list, and the comparison
// with the list on screen that decides whether WebGL draws. Screen N, the about panel open (1)
// or closed (0), the list kept while nothing it reads changed and built in part where some of it
// did (1, as the page does) or built whole every frame (0).
void BM_PageFrame(benchmark::State& state) {
  qz::bench::BenchHost app(state);
  if (!app.ok() || !app.show_screen(static_cast<int>(state.range(0)), state)) return;
  app.frames(240);  // openings settle, the about panel has opened
  if (state.range(1) == 0) {
    qz::Target about;
    if (std::string err = qz::resolve_target(app.scene(), "UIcontroller.gameInfoAboutUI", about);
        !err.empty() || !about.object) {
      state.SkipWithError(err.empty() ? "no about panel" : err.c_str());
      return;
    }
    about.object->set_active(false);
    app.frames(30);
  }
  const bool keep = state.range(2) != 0;
  qz::DrawList list, shown;
  qz::DrawInputs inputs;
  qz::build_draw_list(app.scene(), shown, keep ? &inputs : nullptr);
  uint64_t drawn = 0, frames = 0, kept = 0;
  uint64_t partial = 0;
  for (auto _ : state) {
    app.step();
    ++frames;
    if (keep) {
      // as the frame loop: kept, built in part from the list on screen, or whole
      const qz::DrawInputs::Plan plan = inputs.plan(app.scene());
      if (plan == qz::DrawInputs::Plan::Keep) {
        ++kept;
        continue;
      }
      partial += plan == qz::DrawInputs::Plan::Partial;
      qz::build_draw_list(app.scene(), list, &inputs, plan == qz::DrawInputs::Plan::Whole ? nullptr : &shown);
      if (inputs.built_same()) continue;  // the list on screen again, byte for byte
    } else {
      qz::build_draw_list(app.scene(), list);
    }
    if (!list.same_as(shown)) {
      std::swap(list, shown);
      ++drawn;
    }
  }
  state.counters["drawn"] = static_cast<double>(drawn) / static_cast<double>(frames ? frames : 1);
  state.counters["kept"] = static_cast<double>(kept) / static_cast<double>(frames ? frames : 1);
  state.counters["partial"] = static_cast<double>(partial) / static_cast<double>(frames ? frames : 1);
  state.counters["vertices"] = static_cast<double>(shown.vertices().size());
  state.counters["commands"] = static_cast<double>(shown.commands().size());
}
BENCHMARK(BM_PageFrame)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 12, 1), {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
