// The identity screens' costly moments: showing the home screen on a fresh store (creation,
// first-run seeding, typing start) and the settings save, both over the durable file store.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/random.hpp"
#include "engine/core/scene.hpp"
#include "engine/store/store.hpp"
#include "profile/settings_form.hpp"
#include "profile/views.hpp"
#include "shell/game_info.hpp"

namespace {

namespace fs = std::filesystem;

struct BenchDir {
  fs::path dir;
  BenchDir() {
    std::string tmpl = (fs::temp_directory_path() / "qz_profile_bench_XXXXXX").string();
    if (::mkdtemp(tmpl.data())) dir = tmpl;
  }
  ~BenchDir() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

struct OneScreen {
  qz::Random rnd{1};
  std::unique_ptr<qz::Scene> scene;
  qz::Object* screen = nullptr;
  OneScreen(qz::Store& store, void (*build)(qz::Object&)) {
    qz::Services s;
    s.store = &store;
    s.random = &rnd;
    scene = std::make_unique<qz::Scene>(s);
    screen = &scene->canvas().add_child("Screen");
    screen->stretch();
    screen->set_active(false);
    build(*screen);
    scene->load();
  }
};

void BM_HomeShowFreshStore(benchmark::State& state) {
  BenchDir dir;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<qz::SqliteStore>((dir.dir / ("home" + std::to_string(n++) + ".db")).string());
    OneScreen one(*store, qz::build_home);
    state.ResumeTiming();
    one.screen->set_active(true);  // created: seeds the profile; shown: title and card start typing
    one.scene->step(1.0f / 60.0f);
    benchmark::DoNotOptimize(store->has("USERNAME"));
    state.PauseTiming();
    one.scene.reset();
    store.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_HomeShowFreshStore)->Unit(benchmark::kMicrosecond);

void BM_SettingsSave(benchmark::State& state) {
  BenchDir dir;
  qz::SqliteStore store((dir.dir / "settings.db").string());
  qz::seed_first_run(store, true);
  OneScreen one(store, qz::build_settings);
  one.screen->set_active(true);
  one.scene->step(1.0f / 60.0f);
  auto* form = one.screen->get<qz::SettingsForm>();
  int n = 0;
  for (auto _ : state) {
    form->input("userMoney")->set_text(std::to_string(n++));
    form->Save();  // nineteen keys in one durable transaction
  }
}
BENCHMARK(BM_SettingsSave)->Unit(benchmark::kMicrosecond);

}  // namespace
