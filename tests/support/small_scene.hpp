#pragma once
// The small scene the screen tests stand on: one screen built inactive below a stand-in for the
// router that records what the screen sends upwards, over a counting memory store, a seeded random
// source and (unless a test leaves them out) the stand-ins for the device, audio and the picture
// chooser; stepped at a fixed 60 frames per second.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/random.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/audio.hpp"
#include "engine/platform/device.hpp"
#include "engine/platform/gallery.hpp"
#include "engine/space/camera.hpp"
#include "engine/store/store.hpp"
#include "shell/screen_router.hpp"

namespace qz::test {

inline constexpr float kDt = 1.0f / 60.0f;

// Where the router would be: records ChangeUI and Alert in the order they arrive and, when told
// which screen it holds, hides it on ChangeUI as the router hides the screen that asks to leave.
class Inbox : public Component {
  QZ_COMPONENT(Inbox)
 public:
  static constexpr int kNotANumber = -999;
  std::vector<int> changes;
  std::vector<std::string> alerts;
  Object* hides = nullptr;
  Inbox();
};

// Counts what reaches the store, to tell a batched save from loose writes. With `refuse` set it
// fails every write as a store that cannot write its file does (the value kept, the failure told).
class CountingStore : public MemoryStore {
 public:
  int begins = 0, commits = 0, depth = 0, loose_writes = 0, batched_writes = 0;
  bool refuse = false;
  bool set_str(std::string_view k, std::string_view v) override;
  bool set_int(std::string_view k, int32_t v) override;
  bool set_float(std::string_view k, float v) override;
  void begin() override;
  bool commit() override;
  void reset_counts() { begins = commits = loose_writes = batched_writes = 0; }

 private:
  bool note();
  bool batch_failed_ = false;
};

struct SceneOptions {
  uint64_t seed = 1;
  bool camera = false;   // a main camera in the root, for a screen with a 3D companion
  bool platform = true;  // hand the scene the device, audio and picker stand-ins
};

struct SmallScene {
  static constexpr float kDt = test::kDt;
  CountingStore store;
  Random random;
  SilentAudio audio;
  LinuxDevice machine{"/nonexistent-test-root", false};
  ScriptedDevice device{machine};
  ScriptedPicker picker;
  Services services;  // a test may change them, then restart()
  std::unique_ptr<Scene> scene;
  Object* screen = nullptr;  // the screen built last
  Object* world = nullptr;   // its 3D companion below the root, when it has one
  Inbox* inbox = nullptr;
  Camera* cam = nullptr;

  explicit SmallScene(SceneOptions options = {});
  // One screen over a store that `prepare` filled, built, loaded and stepped once, still hidden.
  explicit SmallScene(std::function<void(Object&)> build, std::function<void(MemoryStore&)> prepare = {},
                      SceneOptions options = {});
  SmallScene(const SmallScene&) = delete;
  SmallScene& operator=(const SmallScene&) = delete;

  Scene& s() { return *scene; }
  // A new scene over `services` and the same store, as a restart of the app gives.
  Scene& restart();
  // The screen `name`, inactive, given to `build`; then the scene loads.
  Object& open(std::string name, const std::function<void(Object&)>& build);
  // The same with its 3D companion `world_name`, inactive below the root.
  Object& open(std::string name, std::string world_name, const std::function<void(Object&, Object&)>& build);
  // A restart, then `build` as the only screen, a frame, still hidden (the screen tests' start).
  void start(const std::function<void(Object&)>& build);

  void show();
  void hide();
  void frames(int n = 1);
  void run(double seconds);  // the whole frames nearest to `seconds` of game time
  Object& at(const std::string& path);  // below the screen; throws when nothing is there

  // A raw pointer at screen pixels with the origin at the bottom-left.
  void pointer(PointerEvent::Kind k, Vec2 px, int id = 0);
  // Press at a point, hold for `held` frames, release, and run the release frame.
  void press(Vec2 px, int held);
  // The screen point (bottom-left pixels) of a UI object's centre.
  Vec2 centre_of(const Object& o) const;

 private:
  Object& stand_in();  // the router's place: an object with the inbox
  SceneOptions options_;
  Object* router_ = nullptr;
};

// The whole terminal as the app assembles it, over the rig's store (no random source and no
// platform stand-ins, as a bare host gives), with the clock fixed at 2026/12/23 9:05:07; one
// frame run, the router's first.
struct Terminal : SmallScene {
  ScreenRouter* ui = nullptr;
  explicit Terminal(const std::function<void(MemoryStore&)>& prepare = {});
  Object& router();
  Object& screen_at(int i);
  int active_screens();
};

// An audio clip of a length and no samples, for screens whose timing follows their clips.
std::shared_ptr<AudioClip> test_clip(const char* name, float length);

}  // namespace qz::test
