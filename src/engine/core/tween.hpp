#pragma once
// Tweens: one value of one target moved from its value at the start to a target value.
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/small_fn.hpp"

namespace qz {

class Object;

enum class Ease { Linear, OutQuad, InQuad, InOutQuad, OutCubic, InOutQuint, OutBack };
float apply_ease(Ease e, float t);

// Which value of a target a tween drives; one running tween per target and channel.
enum class Channel : int {
  Position, PositionX, PositionY, PositionZ,
  LocalPosition, LocalX, LocalY, LocalZ,
  Scale, ScaleX, ScaleY, ScaleZ,
  Rotation, LocalRotation,
  Color, Alpha, Fill, SliderValue, Fov, Volume, MaterialColor, Text, Custom
};

class Tweens;

// What a tween calls: inline, so that starting one allocates nothing for its callbacks.
using TweenApply = SmallFn<void(float)>;
using TweenDone = SmallFn<void()>;

class TweenHandle {
 public:
  TweenHandle() = default;
  TweenHandle(Tweens* t, uint64_t id) : tweens_(t), id_(id) {}
  TweenHandle& ease(Ease e);
  TweenHandle& on_complete(TweenDone fn);
  TweenHandle& delay(float seconds);
  void kill();
  bool active() const;
  uint64_t id() const { return id_; }

 private:
  Tweens* tweens_ = nullptr;
  uint64_t id_ = 0;
};

class Tweens {
 public:
  // `apply` receives the eased progress 0..1; it is called with 1 at the end. `owner` is the
  // object whose destruction kills the tween.
  TweenHandle add(const void* target, Channel channel, Object* owner, float duration,
                  TweenApply apply);
  void advance(float dt);
  void kill(const void* target, Channel channel);
  void kill_owner(const Object* owner);
  bool running(const void* target, Channel channel) const;
  size_t count() const;  // running tweens

 private:
  friend class TweenHandle;
  struct Entry {
    uint64_t id;
    const void* target;
    Channel channel;
    Object* owner;
    float duration;
    float elapsed = 0;
    float delay = 0;
    Ease ease = Ease::OutQuad;
    TweenApply apply;
    TweenDone complete;
    bool dead = false;
  };
  Entry* find(uint64_t id);
  // Entries stay where they are while a callback adds tweens, and finished ones are kept for the
  // next start instead of being freed.
  std::vector<std::unique_ptr<Entry>> list_;
  std::vector<std::unique_ptr<Entry>> spare_;
  uint64_t next_ = 1;
};

// Object tweens. Positions in world units unless named local.
TweenHandle tween_position(Object& o, glm::vec3 world, float duration);
TweenHandle tween_position_x(Object& o, float world_x, float duration);
TweenHandle tween_position_y(Object& o, float world_y, float duration);
TweenHandle tween_local_position(Object& o, glm::vec3 local, float duration);
TweenHandle tween_local_x(Object& o, float x, float duration);
TweenHandle tween_local_y(Object& o, float y, float duration);
TweenHandle tween_scale(Object& o, glm::vec3 scale, float duration);
TweenHandle tween_scale(Object& o, float uniform, float duration);
TweenHandle tween_scale_x(Object& o, float x, float duration);
TweenHandle tween_scale_y(Object& o, float y, float duration);
// Euler angles in degrees; each axis takes the shorter way.
TweenHandle tween_rotation(Object& o, glm::vec3 euler_deg, float duration);
TweenHandle tween_local_rotation(Object& o, glm::vec3 euler_deg, float duration);
// A free float value (anything a screen animates that has no channel of its own).
TweenHandle tween_float(Object& owner, const void* target, float from, float to, float duration,
                        SmallFn<void(float), 32> set);

}  // namespace qz
