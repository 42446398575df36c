#pragma once
// One profile screen in a small scene of its own, under a parent that records the upward
// messages the screen sends and, like the router, hides the screen when it asks for another.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/random.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/audio.hpp"
#include "engine/platform/device.hpp"
#include "engine/platform/gallery.hpp"
#include "engine/store/store.hpp"
#include "shell/screen_router.hpp"

namespace qz::test {

class Receiver : public Component {
  QZ_COMPONENT(Receiver)
 public:
  std::vector<int> changes;
  std::vector<std::string> alerts;
  Object* screen = nullptr;
  bool hide_on_change = true;
  Receiver() {
    on_message("ChangeUI", [this](const MsgArg& a) {
      changes.push_back(msg_int(a).value_or(-999));
      if (hide_on_change && screen) screen->set_active(false);
    });
    on_message("Alert", [this](const MsgArg& a) { alerts.push_back(msg_text(a)); });
  }
};

// Counts what reaches the store, to tell a batched save from loose writes. With `refuse` set it
// fails every write as a store that cannot write its file does (the value kept, the failure told).
class CountingStore : public MemoryStore {
 public:
  int begins = 0, commits = 0, depth = 0, loose_writes = 0, batched_writes = 0;
  bool refuse = false;
  bool set_str(std::string_view k, std::string_view v) override { MemoryStore::set_str(k, v); return note(); }
  bool set_int(std::string_view k, int32_t v) override { MemoryStore::set_int(k, v); return note(); }
  bool set_float(std::string_view k, float v) override { MemoryStore::set_float(k, v); return note(); }
  void begin() override { ++begins; ++depth; batch_failed_ = false; MemoryStore::begin(); }
  bool commit() override {
    ++commits;
    --depth;
    MemoryStore::commit();
    return !batch_failed_;
  }
  void reset_counts() { begins = commits = loose_writes = batched_writes = 0; }

 private:
  bool note() {
    (depth > 0 ? batched_writes : loose_writes)++;
    if (!refuse) return true;
    if (depth == 0 || !batch_failed_) report_failure("the test store refuses writes");
    if (depth > 0) batch_failed_ = true;
    return false;
  }
  bool batch_failed_ = false;
};

struct ScreenRig {
  static constexpr float kDt = 1.0f / 60.0f;
  CountingStore store;
  Random random{1};
  SilentAudio audio;
  LinuxDevice device{"/nonexistent-root", false};
  ScriptedPicker picker;
  std::unique_ptr<Scene> scene;
  Object* screen = nullptr;
  Receiver* rx = nullptr;
  // as the window face has them: pictures decoded off the frame, nobody waiting for them
  PictureDecoder* pictures = nullptr;
  bool headless = true;

  // `prepare` fills the store before the screen is built; `build` is the screen's builder.
  ScreenRig(std::function<void(Object&)> build, std::function<void(MemoryStore&)> prepare = {},
            uint64_t seed = 1)
      : random(seed) {
    if (prepare) prepare(store);
    store.reset_counts();
    start(std::move(build));
  }

  // A new scene over the same store, as a restart of the app would give.
  void start(std::function<void(Object&)> build) {
    rx = nullptr;
    screen = nullptr;
    scene.reset();
    Services s;
    s.store = &store;
    s.random = &random;
    s.audio = &audio;
    s.device = &device;
    s.gallery = &picker;
    s.pictures = pictures;
    s.headless = headless;
    scene = std::make_unique<Scene>(s);
    Object& parent = scene->canvas().add_child("Router");
    parent.stretch();
    rx = &parent.add<Receiver>();
    screen = &parent.add_child("Screen");
    screen->stretch();
    screen->set_active(false);
    rx->screen = screen;
    build(*screen);
    scene->load();
    frames(1);
  }

  void show() { screen->set_active(true); }
  void hide() { screen->set_active(false); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      scene->step(kDt);
      picker.poll();
    }
  }
  void run(double seconds) { frames(static_cast<int>(std::lround(seconds * 60.0))); }
  Object& at(const std::string& path) {
    Object* o = screen->find(path);
    if (!o) throw std::runtime_error("no object at " + path);
    return *o;
  }
};

}  // namespace qz::test
