// Building the draw list of each screen of the whole terminal, as the window does every frame.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/host.hpp"
#include "app/targets.hpp"
#include "engine/render/scene_render.hpp"

namespace {

void BM_DrawListOfScreen(benchmark::State& state) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "qz-draw-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  {
    qz::CliOptions o;
    o.headless = true;
    o.data_dir = tmpl;
    o.config_path = "/dev/null";
    o.seed = 1;
    o.now = "2026-12-23 09:05:07";
    qz::Host host(o);
    if (auto err = host.start()) {
      state.SkipWithError(err->c_str());
      return;
    }
    qz::Scene& scene = host.scene();
    for (int i = 0; i < 3; ++i) scene.step(host.dt());
    qz::Target router;
    if (std::string err = qz::resolve_target(scene, "UIcontroller:", router); !err.empty()) {
      state.SkipWithError(err.c_str());
      return;
    }
    router.object->send_upwards("ChangeUI", static_cast<int>(state.range(0)));
    for (int i = 0; i < 240; ++i) scene.step(host.dt());  // openings settle, about panel open
    qz::DrawList list;
    qz::build_draw_list(scene, list);  // glyphs rasterised once, as after the first frame
    for (auto _ : state) {
      qz::build_draw_list(scene, list);
      benchmark::DoNotOptimize(list.vertices().data());
    }
    state.counters["vertices"] = static_cast<double>(list.vertices().size());
  }
  std::error_code ec;
  fs::remove_all(tmpl, ec);
}
BENCHMARK(BM_DrawListOfScreen)->DenseRange(0, 12)->Unit(benchmark::kMicrosecond);

}  // namespace
