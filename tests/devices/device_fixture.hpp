#pragma once
// A small scene for one device screen: memory store, seeded random, the main camera, the screen
// below the canvas and (when it has one) its 3D companion below the root.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/core/random.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/audio.hpp"
#include "engine/space/camera.hpp"
#include "engine/store/store.hpp"

namespace qz::testing_devices {

constexpr float kDt = 1.0f / 60.0f;

struct DeviceScene {
  MemoryStore store;
  Random rnd{1};
  Services services;
  std::unique_ptr<Scene> scene;
  Object* screen = nullptr;
  Object* world = nullptr;
  Camera* cam = nullptr;

  DeviceScene() {
    services.store = &store;
    services.random = &rnd;
    scene = std::make_unique<Scene>(services);
    cam = &ensure_main_camera(*scene);
  }
  Scene& s() { return *scene; }
  // Builds the screen (inactive) and loads the scene.
  void build(const char* name, const std::function<void(Object&)>& fn) {
    screen = &scene->canvas().add_child(name);
    screen->stretch();
    screen->set_active(false);
    fn(*screen);
    scene->load();
  }
  void build_with_world(const char* name, const char* world_name,
                        const std::function<void(Object&, Object&)>& fn) {
    world = &scene->root().add_child_3d(world_name);
    world->set_active(false);
    build(name, [&](Object& sc) { fn(sc, *world); });
  }
  void show() {
    screen->set_active(true);
    if (world) world->set_active(true);
  }
  void hide() {
    screen->set_active(false);
    if (world) world->set_active(false);
  }
  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) scene->step(kDt);
  }
  void seconds(float s) { step(static_cast<int>(s * 60.0f + 0.5f)); }
  // Raw pointer at screen pixels with the origin at the bottom-left.
  void pointer(PointerEvent::Kind k, Vec2 px, int id = 0) {
    scene->push_pointer(PointerEvent{k, id, px.x, scene->screen_size().y - px.y});
  }
  // Press at a point, hold for `frames` frames, release, and run the release frame.
  void press(Vec2 px, int frames) {
    pointer(PointerEvent::Kind::Down, px);
    step(frames);
    pointer(PointerEvent::Kind::Up, px);
    step(1);
  }
  // The screen point (bottom-left pixels) of a UI object's centre.
  Vec2 ui_centre(const Object& o) {
    Vec3 c[4];
    o.world_corners(c);
    return scene->canvas_to_screen((Vec2(c[0]) + Vec2(c[2])) * 0.5f);
  }
};

inline std::shared_ptr<AudioClip> test_clip(const char* name, float length) {
  auto c = std::make_shared<AudioClip>();
  c->name = name;
  c->length = length;
  return c;
}

}  // namespace qz::testing_devices
