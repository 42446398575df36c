// The engine and map screens with their 3D views: building a frame's draw list.
#include <benchmark/benchmark.h>

#include <memory>

#include "devices/engine_control.hpp"
#include "devices/views.hpp"
#include "engine/core/random.hpp"
#include "engine/render/draw_list.hpp"
#include "engine/frame/frame_builder.hpp"
#include "engine/space/camera.hpp"
#include "engine/space/world_draw.hpp"
#include "engine/store/store.hpp"
#include "engine/ui/assets.hpp"

namespace {

// Member order matters: the scene is declared last and so destroyed first, while the store, random
// source and assets it was given pointers to still exist.
struct DeviceView {
  qz::MemoryStore store;
  qz::Random rnd{1};
  qz::Assets assets{qz::Assets::default_dir()};
  std::unique_ptr<qz::Scene> scene;

  explicit DeviceView(bool map) {
    qz::Services s;
    s.store = &store;
    s.random = &rnd;
    s.assets = &assets;
    scene = std::make_unique<qz::Scene>(s);
    qz::ensure_main_camera(*scene);
    qz::Object& screen = scene->canvas().add_child(map ? "daohang" : "Engine");
    screen.stretch();
    // Screen and world both stay inactive through building and load(), and are switched on
    // together afterwards.
    screen.set_active(false);
    qz::Object& world = scene->root().add_child_3d(map ? "MapWorld" : "EngineWorld");
    world.set_active(false);
    if (map)
      qz::build_map(screen, world);
    else
      qz::build_engine(screen, world);
    scene->load();
    screen.set_active(true);
    world.set_active(true);
    // 90 steps of 1/60 s advance the scene by 1.5 s, outside the timed loop because the
    // constructor runs before it.
    for (int i = 0; i < 90; ++i) scene->step(1.0f / 60.0f);  // fades and tweens settled
  }
};

void run(benchmark::State& state, bool map) {
  DeviceView v(map);
  qz::DrawList dl;
  // The map's screen is added as "daohang", not "Engine", so the null checks let both benchmarks
  // share one loop; with e null no rotation is sent.
  qz::EngineControl* e = v.scene->canvas().find("Engine") ? v.scene->canvas().find("Engine")->get<qz::EngineControl>() : nullptr;
  for (auto _ : state) {
    // a moving view each frame, as while tilting or panning
    if (e) e->RotEngine(qz::Vec2(0.3f, 0.5f));
    // The step is timed along with the list building, so the result covers both.
    v.scene->step(1.0f / 60.0f);
    qz::build_draw_list(*v.scene, dl);
    benchmark::DoNotOptimize(dl.vertices().data());
  }
  // Read once after the loop, so it gives the last frame's vertex count, not an average.
  state.counters["vertices"] = static_cast<double>(dl.vertices().size());
}

void BM_EngineScreenFrame(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_EngineScreenFrame)->Unit(benchmark::kMillisecond);

void BM_MapScreenFrame(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_MapScreenFrame)->Unit(benchmark::kMillisecond);

}  // namespace
