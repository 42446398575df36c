#pragma once
// The temporary run of the terminal with what the benchmarks do to it: show a screen, step frames.
#include <benchmark/benchmark.h>

#include <string>

#include "app/targets.hpp"
#include "temp_host.hpp"

namespace qz::bench {

class BenchHost {
 public:
  // Starts the app and runs its first frames; on failure the state is marked skipped.
  explicit BenchHost(benchmark::State& state) {
    if (auto err = run_.start()) {
      state.SkipWithError(err->c_str());
      return;
    }
    for (int i = 0; i < 3; ++i) step();
  }
  bool ok() const { return run_.ok(); }
  Scene& scene() { return run_.host().scene(); }
  void step() { scene().step(run_.host().dt()); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) step();
  }
  // What a side-menu button does.
  bool show_screen(int index, benchmark::State& state) {
    Target router;
    if (std::string err = resolve_target(scene(), "UIcontroller:", router); !err.empty()) {
      state.SkipWithError(err.c_str());
      return false;
    }
    router.object->send_upwards("ChangeUI", index);
    return true;
  }

 private:
  TempHost run_;
};

}  // namespace qz::bench
