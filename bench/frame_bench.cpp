// One frame step of the whole scene with the router running and a screen shown.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/host.hpp"
#include "app/targets.hpp"

namespace {

void BM_FrameStep(benchmark::State& state) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "qz-frame-XXXXXX").string();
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
    int screen = static_cast<int>(state.range(0));
    qz::Target router;
    if (std::string err = qz::resolve_target(scene, "UIcontroller:", router); !err.empty()) {
      state.SkipWithError(err.c_str());
      return;
    }
    router.object->send_upwards("ChangeUI", screen);
    // let the screen's opening tweens settle into their steady per-frame work
    for (int i = 0; i < 120; ++i) scene.step(host.dt());
    for (auto _ : state) scene.step(host.dt());
  }
  std::error_code ec;
  fs::remove_all(tmpl, ec);
}
BENCHMARK(BM_FrameStep)->Arg(0)->Arg(6)->Unit(benchmark::kMicrosecond);

}  // namespace
