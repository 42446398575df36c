// Picking a 48-megapixel phone photo on the work badge, as the window face does it: the decode
// runs on the picture decoder's worker while frames go on. Reported per pick: the longest frame on
// the main thread from the pick until the picture shows, how long that took, and how far the
// resident memory rose above what it was before the pick (sampled every millisecond).
// qz_bench --benchmark_filter=Pick

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/random.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/gallery.hpp"
#include "engine/platform/image.hpp"
#include "engine/store/store.hpp"
#include "engine/ui/widgets.hpp"
#include "profile/views.hpp"
#include "profile/badge_screen.hpp"
#include "shell/game_info.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

long resident_kib() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// An 8000 × 6000 JPEG made once per process (a few seconds), with detail in every block.
const std::string& photo() {
  static std::string path = [] {
    std::string dir = (fs::temp_directory_path() / "qz-bench-photo").string();
    fs::create_directories(dir);
    std::string p = dir + "/photo48.jpg";
    if (!fs::exists(p)) {
      qz::Pixels px;
      px.w = 8000;
      px.h = 6000;
      px.rgba.resize(size_t(px.w) * px.h * 4);
      for (int y = 0; y < px.h; ++y)
        for (int x = 0; x < px.w; ++x) {
          uint8_t* q = &px.rgba[(size_t(y) * px.w + x) * 4];
          q[0] = uint8_t(x * 255 / px.w);
          q[1] = uint8_t(y * 255 / px.h);
          q[2] = uint8_t((x ^ y) & 255);
          q[3] = 255;
        }
      qz::write_jpg(p, px, 92);
    }
    return p;
  }();
  return path;
}

void pick(benchmark::State& state, bool cached) {
  const std::string& src = photo();
  std::string cache = (fs::temp_directory_path() / ("qz-bench-cache-" + std::to_string(::getpid()))).string();
  double worst_frame = 0, total_ms = 0, worst_rise = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!cached) fs::remove_all(cache);
    qz::MemoryStore store;
    qz::seed_first_run(store, true);
    qz::Random rnd{1};
    qz::ScriptedPicker picker;
    qz::PictureDecoder decoder(cache);
    if (cached) {
      // a first pick leaves the downscaled copy
      qz::PictureDecoder::decode_now(src, qz::BadgeScreen::kPictureMax, cache);
    }
    qz::Services s;
    s.store = &store;
    s.random = &rnd;
    s.gallery = &picker;
    s.pictures = &decoder;
    s.headless = false;
    qz::Scene scene(s);
    qz::Object& screen = scene.canvas().add_child("Screen");
    screen.stretch();
    qz::build_badge(screen);
    scene.load();
    for (int i = 0; i < 3; ++i) scene.step(1.0f / 60);
    auto* w = screen.get<qz::BadgeScreen>();
    if (!w || w->btn_change_head.empty()) {
      state.SkipWithError("no badge");
      return;
    }
    const long before = resident_kib();
    std::atomic<bool> sampling{true};
    std::atomic<long> peak{before};
    std::thread sampler([&] {
      while (sampling) {
        long r = resident_kib();
        if (r > peak) peak = r;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    state.ResumeTiming();

    auto start = Clock::now();
    w->btn_change_head[0]->click();
    picker.answer(src);
    double worst = 0;
    for (int frame = 0; frame < 6000; ++frame) {
      auto t0 = Clock::now();
      scene.step(1.0f / 60);
      picker.poll();
      worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      if (w->img_head[0]->picture_name() == src) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(4));  // the window waits for its next frame
    }
    total_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

    state.PauseTiming();
    sampling = false;
    sampler.join();
    if (w->img_head[0]->picture_name() != src) state.SkipWithError("the picture never showed");
    worst_frame = std::max(worst_frame, worst);
    worst_rise = std::max(worst_rise, double(peak - before) / 1024.0);
    state.ResumeTiming();
  }
  fs::remove_all(cache);
  state.counters["longest_frame_ms"] = worst_frame;
  state.counters["pick_to_picture_ms"] = total_ms;
  state.counters["memory_rise_MiB"] = worst_rise;
  state.SetLabel(qz::scaled_jpeg_decoding() ? "libjpeg-turbo scaled" : "stb full size");
}

void BM_Pick48MegapixelJpeg(benchmark::State& state) { pick(state, false); }
void BM_Pick48MegapixelJpegCached(benchmark::State& state) { pick(state, true); }

}  // namespace

BENCHMARK(BM_Pick48MegapixelJpeg)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Pick48MegapixelJpegCached)->Unit(benchmark::kMillisecond)->Iterations(3);
