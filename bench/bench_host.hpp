#pragma once
// A headless run of the whole terminal over a temporary data folder, for benchmarks.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/host.hpp"
#include "app/native/native_platform.hpp"
#include "app/targets.hpp"

namespace qz::bench {

class BenchHost {
 public:
  // Starts the app and runs its first frames; on failure the state is marked skipped.
  explicit BenchHost(benchmark::State& state) {
    namespace fs = std::filesystem;
    dir_ = (fs::temp_directory_path() / "qz-bench-XXXXXX").string();
    if (!mkdtemp(dir_.data())) {
      state.SkipWithError("no temporary folder");
      dir_.clear();
      return;
    }
    CliOptions o;
    o.headless = true;
    o.data_dir = dir_;
    o.config_path = "/dev/null";
    o.seed = 1;
    o.now = "2026-12-23 09:05:07";
    host_ = std::make_unique<Host>(o, headless_platform(o));
    if (auto err = host_->start()) {
      state.SkipWithError(err->c_str());
      host_.reset();
      return;
    }
    for (int i = 0; i < 3; ++i) step();
  }
  ~BenchHost() {
    host_.reset();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  bool ok() const { return host_ != nullptr; }
  Scene& scene() { return host_->scene(); }
  void step() { host_->scene().step(host_->dt()); }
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
  std::string dir_;
  std::unique_ptr<Host> host_;
};

}  // namespace qz::bench
