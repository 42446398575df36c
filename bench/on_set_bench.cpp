// On set: restoring a take (store written, scene built anew, screen and panels set, the next
// frame stepped) and firing a cue, each on the messenger screen of a won lottery.
#include <benchmark/benchmark.h>

#include <sstream>

#include "app/host.hpp"
#include "app/on_set.hpp"
#include "app/runner.hpp"
#include "bench_host.hpp"
#include "engine/frame/frame_builder.hpp"
#include "temp_host.hpp"

namespace {

bool run(qz::Host& host, const std::string& text) {
  qz::Script s;
  if (qz::parse_script(text, s)) return false;
  std::ostringstream out;
  qz::Runner r(host, out);
  return r.run(s) == 0;
}

void BM_TakeRestore(benchmark::State& state) {
  qz::bench::TempHost app;
  if (auto err = app.start()) {
    state.SkipWithError(err->c_str());
    return;
  }
  qz::Host& host = app.host();
  if (!run(host, "pref-set CHOUQIANFINAL text 1\nrestart\nwait 3\ncall UIcontroller.gameInfoAboutUI//btn_close click\n"
                 "screen 2\nwait 1\ntake save bench\nscreen 6\nframe 2\n")) {
    state.SkipWithError("the set-up script failed");
    return;
  }
  for (auto _ : state) {
    qz::OnSetResult r = host.on_set().take_restore("bench");
    if (!r.ok) {
      state.SkipWithError(r.message.c_str());
      break;
    }
    host.scene().step(host.dt());  // the frame that shows it
  }
}
BENCHMARK(BM_TakeRestore)->Unit(benchmark::kMillisecond);

void BM_TakeSave(benchmark::State& state) {
  qz::bench::TempHost app;
  if (auto err = app.start()) {
    state.SkipWithError(err->c_str());
    return;
  }
  qz::Host& host = app.host();
  run(host, "pref-set CHOUQIANFINAL text 1\nrestart\nscreen 2\nwait 1\n");
  for (auto _ : state) {
    qz::OnSetResult r = host.on_set().take_save("bench");
    if (!r.ok) {
      state.SkipWithError(r.message.c_str());
      break;
    }
  }
}
BENCHMARK(BM_TakeSave)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// What a phone page pays a changed frame to find the region it draws again over the picture its
// WebGL buffer keeps, on a moving screen (range(0)); range(1): 1 the exact region (WebGL's
// scissor cuts nothing differently), 0 grown to whole pictures. region_share: the part of the
// canvas drawn (the box around what changed); boxes, boxes_share: as the few boxes apart.
void BM_PageChangedRegion(benchmark::State& state) {
  qz::bench::BenchHost app(state);
  if (!app.ok() || !app.show_screen(static_cast<int>(state.range(0)), state)) return;
  app.frames(240);
  qz::DrawList list, shown;
  qz::build_draw_list(app.scene(), shown);
  double area = 0, boxes_area = 0, boxes = 0;
  int partial = 0, frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    app.step();
    qz::build_draw_list(app.scene(), list);
    state.ResumeTiming();
    qz::ChangedRegions regions;
    bool part = list.changed_regions(shown, regions, state.range(1) != 0);
    benchmark::DoNotOptimize(regions);
    std::swap(list, shown);
    ++frames;
    if (part) {
      ++partial;
      const qz::Rect box = regions.bounds();
      area += static_cast<double>(box.w * box.h);
      for (int i = 0; i < regions.count; ++i) boxes_area += static_cast<double>(regions.boxes[i].w * regions.boxes[i].h);
      boxes += regions.count;
    }
  }
  // drawn as its few boxes apart rather than the box around them
  state.counters["boxes"] = partial ? boxes / partial : 0;
  state.counters["boxes_share"] =
      partial ? boxes_area / partial / (static_cast<double>(qz::kCanvasWidth) * qz::kCanvasHeight) : 0;
  state.counters["partial"] = frames ? static_cast<double>(partial) / frames : 0;
  state.counters["region_share"] =
      partial ? area / partial / (static_cast<double>(qz::kCanvasWidth) * qz::kCanvasHeight) : 0;
}
BENCHMARK(BM_PageChangedRegion)->ArgsProduct({{10, 6, 8, 4, 0}, {1, 0}})->Unit(benchmark::kMicrosecond);

}  // namespace
