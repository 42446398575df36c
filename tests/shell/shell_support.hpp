#pragma once
// A terminal scene over a memory store, stepped at a fixed 60 frames per second.
#include <cmath>
#include <memory>

#include "app/terminal.hpp"
#include "engine/core/scene.hpp"
#include "engine/store/store.hpp"
#include "engine/text/datetime.hpp"
#include "shell/screen_router.hpp"

namespace qz::test {

struct Terminal {
  MemoryStore store;
  std::unique_ptr<Scene> scene;
  UIcontroller* ui = nullptr;
  static constexpr float kDt = 1.0f / 60.0f;

  // `prepare` may fill the store before the scene loads.
  template <class F>
  explicit Terminal(F prepare) {
    prepare(store);
    Services s;
    s.store = &store;
    s.clock_fixed = true;
    s.clock_origin = epoch_from_datetime(DateTime{2026, 12, 23, 9, 5, 7});
    scene = std::make_unique<Scene>(s);
    build_terminal_scene(*scene);
    scene->load();
    ui = scene->canvas().find("UIcontroller")->get<UIcontroller>();
    frames(1);  // the router's first frame
  }
  Terminal() : Terminal([](MemoryStore&) {}) {}

  void frames(int n) {
    for (int i = 0; i < n; ++i) scene->step(kDt);
  }
  void run(double seconds) { frames(static_cast<int>(std::lround(seconds * 60.0))); }
  Object& router() { return *scene->canvas().find("UIcontroller"); }
  Object& screen(int i) { return *ui->uiObj.at(static_cast<size_t>(i)); }
  int active_screens() {
    int n = 0;
    for (Object* o : ui->uiObj) n += o->active_self() ? 1 : 0;
    return n;
  }
};

}  // namespace qz::test
