// A whole frame drawn by SDL's software renderer at 1920 × 1080 into a surface of the kind an X
// window gives (XRGB8888): what the window pays when every pixel changed.
#include <SDL.h>

#include <chrono>
#include <optional>
#include <vector>

#include "app/decode_ahead.hpp"
#include "bench_host.hpp"
#include "engine/core/input.hpp"
#include "engine/frame/frame_builder.hpp"
#include "engine/render/sdl/sdl_backend.hpp"
#include "engine/render/sdl/world_raster.hpp"
#include "engine/store/store.hpp"

namespace {

constexpr int kW = 1920, kH = 1080;

// The app with screen range(0) shown and settled (240 frames), as a user leaves it; false (the
// state marked skipped) when the app did not start or the screen is not there.
bool settle(qz::bench::BenchHost& app, benchmark::State& state) {
  if (!app.ok() || !app.show_screen(static_cast<int>(state.range(0)), state)) return false;
  app.frames(240);
  return true;
}

// SDL's software renderer over a kW × kH surface of the kind an X window gives (XRGB8888), with
// the backend the window uses on it.
struct SoftwareTarget {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGB888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  std::optional<qz::SdlBackend> backend{renderer};
  // the spans draw straight into the surface, as into a window's
  SoftwareTarget() { backend->draw_into(surface); }
  SoftwareTarget(const SoftwareTarget&) = delete;
  SoftwareTarget& operator=(const SoftwareTarget&) = delete;
  ~SoftwareTarget() {
    backend.reset();  // its textures go before the renderer
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
  void draw(const qz::DrawList& list, const qz::Rect* region = nullptr) {
    backend->draw(list, kW, kH, region);
    SDL_RenderFlush(renderer);
  }
};

void BM_SoftwareFrame(benchmark::State& state) {
  qz::bench::BenchHost app(state);
  if (!settle(app, state)) return;
  qz::DrawList list;
  qz::build_draw_list(app.scene(), list);
  SoftwareTarget target;
  target.draw(list);  // textures uploaded once, as after the first frame
  for (auto _ : state) target.draw(list);
}
BENCHMARK(BM_SoftwareFrame)->Arg(0)->Arg(4)->Arg(8)->Arg(10)->Arg(11)->Unit(benchmark::kMillisecond);

// The same frame in two parts: the 3D world alone (with the ground under it), and the rest.
void BM_SoftwareFramePart(benchmark::State& state) {
  qz::bench::BenchHost app(state);
  if (!settle(app, state)) return;
  qz::DrawList full, part;
  qz::build_draw_list(app.scene(), full);
  bool world = state.range(1) != 0;
  uint32_t split = full.world_end();
  // the list cut at the world's end, keeping its commands whole up to there
  for (const qz::DrawCmd& c : full.commands()) {
    uint32_t a = c.first_index, b = c.first_index + c.index_count;
    if (world) b = std::min(b, split);
    else a = std::max(a, split);
    if (a >= b) continue;
    std::vector<qz::Vertex> tri;
    for (uint32_t i = a; i < b; ++i) tri.push_back(full.vertices()[full.indices()[i]]);
    if (c.has_clip) part.push_clip(c.clip);
    part.triangles(tri.data(), tri.size(), c.texture);
    if (c.has_clip) part.pop_clip();
  }
  SoftwareTarget target;
  target.draw(part);
  for (auto _ : state) target.draw(part);
  state.counters["triangles"] = static_cast<double>(part.indices().size() / 3);
}
BENCHMARK(BM_SoftwareFramePart)->Args({8, 1})->Args({8, 0})->Args({10, 1})->Args({10, 0})->Args({4, 1})->Args({4, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The world's part of a frame through the span rasteriser the window uses, on 1 or 4 bands,
// drawn again every iteration (a moving camera); and a whole frame with the world kept.
void BM_WorldRaster(benchmark::State& state) {
  qz::bench::BenchHost app(state);
  if (!settle(app, state)) return;
  qz::DrawList list;
  qz::build_draw_list(app.scene(), list);
  qz::WorldRaster raster(static_cast<int>(state.range(1)));
  std::vector<uint32_t> pixels(kW * kH);
  qz::WorldRaster::Target t{pixels.data(), kW, kW, kH, 1.0f, 0.0f, 0.0f};
  for (auto _ : state) {
    raster.draw(list, list.world_end(), t);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.counters["triangles"] = static_cast<double>(list.world_end() / 3);
}
BENCHMARK(BM_WorldRaster)->Args({8, 1})->Args({8, 4})->Args({10, 1})->Args({10, 4})->Args({4, 1})->Args({4, 4})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SoftwareFrameWorldKept(benchmark::State& state) {
  qz::bench::BenchHost app(state);
  if (!settle(app, state)) return;
  qz::DrawList list;
  qz::build_draw_list(app.scene(), list);
  SoftwareTarget target;
  target.backend->set_world_raster(true);
  target.draw(list);
  for (auto _ : state) target.draw(list);
}
BENCHMARK(BM_SoftwareFrameWorldKept)->Arg(0)->Arg(4)->Arg(8)->Arg(10)->Arg(11)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A frame of a moving screen in SDL's software renderer as the window draws it: only the region
// that changed since the last frame; range(1): 0 SDL draws it all, 1 the world through the span
// rasteriser, 2 the whole list through it (the window's default); range(2): 1 with the first
// start's about panel closed, 0 open over the screen, 2 closed with the notice of a stored win
// open over the screen instead (as `scripts/perf.sh` finds it ten seconds after the start).
void BM_SoftwareMovingFrame(benchmark::State& state) {
  qz::bench::BenchHost app(state);
  if (state.range(2) == 2 && app.ok()) app.scene().services().store->set_str("CHOUQIANFINAL", "1");
  if (!settle(app, state)) return;
  if (state.range(2) != 0) {
    app.scene().push_key(qz::KeyEvent{qz::Key::Escape});
    app.frames(state.range(2) == 2 ? 480 : 120);  // the notice opens at 10 s and grows for 0.5 s
  }
  qz::DrawList list, shown;
  double area = 0;
  int partial = 0, frames = 0;
  SoftwareTarget target;
  if (state.range(1) == 2)
    target.backend->set_list_raster(true);
  else
    target.backend->set_world_raster(state.range(1) != 0);
  qz::build_draw_list(app.scene(), shown);
  target.draw(shown);
  double boxes = 0;
  for (auto _ : state) {
    app.step();
    qz::build_draw_list(app.scene(), list);
    // as the presenter does: the boxes that changed, each drawn apart where the drawer is exact
    qz::ChangedRegions regions;
    bool part = list.changed_regions(shown, regions, target.backend->draws_regions_exactly());
    if (!part) {
      target.draw(list);
    } else if (regions.count > 1) {
      target.backend->draw_regions(list, kW, kH, regions);
      SDL_RenderFlush(target.renderer);
    } else if (regions.count == 1) {
      target.draw(list, &regions.boxes[0]);
    }
    std::swap(list, shown);
    ++frames;
    if (part) {
      ++partial;
      boxes += regions.count;
      for (int i = 0; i < regions.count; ++i) area += static_cast<double>(regions.boxes[i].w * regions.boxes[i].h);
    }
  }
  state.counters["partial"] = frames ? static_cast<double>(partial) / frames : 0;
  state.counters["region_share"] = partial ? area / partial / (static_cast<double>(kW) * kH) : 0;
  state.counters["boxes"] = partial ? boxes / partial : 0;
}
BENCHMARK(BM_SoftwareMovingFrame)
    ->ArgsProduct({{10, 8, 4}, {0, 1, 2}, {0}})
    ->Args({10, 2, 1})
    ->Args({10, 2, 2})
    ->Args({8, 2, 1})
    ->Args({4, 2, 1})
    ->Unit(benchmark::kMillisecond);

// A whole frame (a screen change) drawn by the span rasteriser the window uses, all of the list,
// into the window's kind of surface: against BM_SoftwareFrame, SDL drawing the same.
void BM_ListRasterFrame(benchmark::State& state) {
  qz::bench::BenchHost app(state);
  if (!settle(app, state)) return;
  qz::DrawList list;
  qz::build_draw_list(app.scene(), list);
  SoftwareTarget target;
  target.backend->set_list_raster(true);
  target.draw(list);
  for (auto _ : state) target.draw(list);
}
BENCHMARK(BM_ListRasterFrame)->DenseRange(0, 12)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// The same whole frame on one thread: the CPU a screen change costs in all, steadier than the
// wall time of four bands on a busy machine.
void BM_ListRasterOneCore(benchmark::State& state) {
  qz::bench::BenchHost app(state);
  if (!settle(app, state)) return;
  qz::DrawList list;
  qz::build_draw_list(app.scene(), list);
  qz::WorldRaster raster(1);
  std::vector<uint32_t> pixels(kW * kH);
  qz::WorldRaster::Target t{pixels.data(), kW, kW, kH, 1.0f, 0.0f, 0.0f};
  for (auto _ : state) {
    raster.draw(list, static_cast<uint32_t>(list.indices().size()), t);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_ListRasterOneCore)->DenseRange(0, 12)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The frame of a screen change as the window has it, from the home screen settled: the step that
// changes the screen, building its list (glyphs rasterised, pictures decoded on first use unless
// range(1) = 1 had the window's DecodeAhead decode them in the frames before) and drawing it
// with the window's spans over the home screen's picture. A new app each time, as a change in a
// fresh window; the counters split the stall.
void BM_ScreenChangeFrame(benchmark::State& state) {
  double step_ms = 0, build_ms = 0, draw_ms = 0;
  int n = 0;
  using clock = std::chrono::steady_clock;
  auto ms = [](clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  for (auto _ : state) {
    state.PauseTiming();
    {
      qz::bench::BenchHost app(state);
      if (!app.ok()) return;
      app.frames(120);
      if (state.range(1) != 0) {
        qz::DecodeAhead ahead;
        ahead.after_frame(app.scene(), 0);
        while (ahead.waiting() > 0) ahead.after_frame(app.scene(), 0);
      }
      SoftwareTarget target;
      target.backend->set_list_raster(true);
      qz::DrawList shown, list;
      qz::build_draw_list(app.scene(), shown);
      target.draw(shown);
      if (!app.show_screen(static_cast<int>(state.range(0)), state)) return;
      state.ResumeTiming();
      auto t0 = clock::now();
      app.step();
      auto t1 = clock::now();
      qz::build_draw_list(app.scene(), list);
      auto t2 = clock::now();
      qz::Rect region;
      bool part = list.changed_region(shown, region, true);
      target.draw(list, part ? &region : nullptr);
      auto t3 = clock::now();
      state.PauseTiming();
      step_ms += ms(t1 - t0), build_ms += ms(t2 - t1), draw_ms += ms(t3 - t2);
      ++n;
    }
    state.ResumeTiming();
  }
  state.counters["step_ms"] = n ? step_ms / n : 0;
  state.counters["build_ms"] = n ? build_ms / n : 0;
  state.counters["draw_ms"] = n ? draw_ms / n : 0;
}
BENCHMARK(BM_ScreenChangeFrame)
    ->ArgsProduct({benchmark::CreateDenseRange(1, 12, 1), {0, 1}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
