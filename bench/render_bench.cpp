/*
 * Times the steps from text and scenes to draw lists: laying out a long marked-up text, laying it
 * out and adding it to a list, measuring one label, and comparing two successive frames of a
 * screen. The first two use the same text and layout settings, so the gap between their times is
 * roughly the cost of clearing and filling the list. Setup is done ahead of the timed loops and
 * the counters are set after them.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "bench_host.hpp"
#include "engine/frame/frame_builder.hpp"
#include "engine/render/draw_list.hpp"

namespace {

std::string screen_text() {
  std::string s;
  for (int i = 0; i < 30; ++i) {
    s += "<color=#35E0FF>第" + std::to_string(i) + "行</color> 穹舟个人数据终端，行星发动机状态正常。Status nominal, "
         "thrust 98.7%. <b>警告</b>：地下城入口已开启。\n";
  }
  return s;
}

void BM_LayoutScreen(benchmark::State& state) {
  const std::string text = screen_text();
  qz::Font& font = *qz::default_font();
  for (auto _ : state) {
    auto r = qz::layout_text(font, text, 24, 1800, 1000, true, qz::HAlign::Left, qz::VAlign::Top, 0xFFFFFFFFu);
    benchmark::DoNotOptimize(r.glyphs.data());
  }
}
BENCHMARK(BM_LayoutScreen);

void BM_LayoutAndDrawListScreen(benchmark::State& state) {
  const std::string text = screen_text();
  qz::Font& font = *qz::default_font();
  qz::GlyphAtlas atlas(font);
  qz::DrawList dl(&atlas);
  for (auto _ : state) {
    // Without the clear each pass would add to the last one's vertices, and the glyph counter
    // below would grow with the iteration count.
    dl.clear();
    auto r = qz::layout_text(font, text, 24, 1800, 1000, true, qz::HAlign::Left, qz::VAlign::Top, 0xFFFFFFFFu);
    dl.text(r, qz::box_to_canvas(60, 1040), 1.0f);
    benchmark::DoNotOptimize(dl.vertices().data());
  }
  // Counts four vertices to a glyph, so 4000 vertices give 1000.
  state.counters["glyphs"] = static_cast<double>(dl.vertices().size() / 4);
}
BENCHMARK(BM_LayoutAndDrawListScreen);

void BM_MeasureLabel(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(qz::measure_text("身份信息 ID 0730-K", 32, 0));
}
BENCHMARK(BM_MeasureLabel);

// What a face's presenter does with a screen's frame that changed: is it the picture on screen, and
// where did it change (the exact drawer's few boxes), against the frame before it.
void BM_ChangedRegionsOfScreen(benchmark::State& state) {
  qz::bench::BenchHost app(state);
  if (!app.ok() || !app.show_screen(static_cast<int>(state.range(0)), state)) return;
  app.frames(240);  // openings settle, the about panel is open
  qz::DrawList before, now;
  qz::build_draw_list(app.scene(), before);
  // One step between the two builds makes the lists neighbouring frames.
  app.step();
  qz::build_draw_list(app.scene(), now);
  qz::ChangedRegions regions;
  bool same = false;
  for (auto _ : state) {
    // A screen that did not change is timed for the comparison alone; regions is then never
    // filled, so boxes is reported as 0.
    same = now.same_as(before);
    if (!same) benchmark::DoNotOptimize(now.changed_regions(before, regions, true));
  }
  state.counters["vertices"] = static_cast<double>(now.vertices().size());
  state.counters["boxes"] = same ? 0.0 : static_cast<double>(regions.count);
}
BENCHMARK(BM_ChangedRegionsOfScreen)->DenseRange(0, 12)->Unit(benchmark::kMicrosecond);

}  // namespace
