/*
 * Animates values over time. Each starter reads the current value, wraps it with the target in a
 * callback, and hands that to the scene's manager. The manager keeps one entry per running tween
 * and, on each advance, turns elapsed time into eased progress for the callback. Handles refer to
 * an entry by id and look it up on each use, so one kept after its tween ended finds nothing.
 * Killing only marks an entry dead; the sweep at the end of advance takes it off the list.
 */
#include "engine/core/tween.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/object.hpp"
#include "engine/core/scene.hpp"

namespace qz {

float apply_ease(Ease e, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  switch (e) {
    case Ease::Linear: return t;
    case Ease::OutQuad: return 1.0f - (1.0f - t) * (1.0f - t);
    case Ease::InQuad: return t * t;
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
    case Ease::OutCubic: return 1 - std::pow(1 - t, 3.0f);
    case Ease::InOutQuint:
      return t < 0.5f ? 16 * t * t * t * t * t : 1 - std::pow(-2 * t + 2, 5.0f) / 2;
    // Overshoots, then settles: at t = 0.5 it gives 1 - 0.338 + 0.425 = about 1.088, so callbacks
    // must accept progress above 1.
    case Ease::OutBack: {
      const float c1 = 1.70158f, c3 = c1 + 1;
      return 1 + c3 * std::pow(t - 1, 3.0f) + c1 * std::pow(t - 1, 2.0f);
    }
  }
  return t;
}

// ---- handle ----

TweenHandle& TweenHandle::ease(Ease e) {
  if (auto* en = tweens_ ? tweens_->find(id_) : nullptr) en->ease = e;
  return *this;
}
TweenHandle& TweenHandle::on_complete(TweenDone fn) {
  if (auto* en = tweens_ ? tweens_->find(id_) : nullptr)
    en->complete = std::move(fn);
  else if (fn && tweens_ && id_)
    fn();  // already finished (duration 0): run at once
  return *this;
}
TweenHandle& TweenHandle::delay(float s) {
  if (auto* en = tweens_ ? tweens_->find(id_) : nullptr) en->delay = s;
  return *this;
}
void TweenHandle::kill() {
  if (auto* en = tweens_ ? tweens_->find(id_) : nullptr) en->dead = true;
}
bool TweenHandle::active() const { return tweens_ && tweens_->find(id_) != nullptr; }

// ---- manager ----

Tweens::Entry* Tweens::find(uint64_t id) {
  // Skips dead entries, so a killed tween reads as inactive before the sweep. A reused entry
  // carries a new id, so an old handle cannot reach it.
  for (auto& e : list_)
    if (e->id == id && !e->dead) return e.get();
  return nullptr;
}

TweenHandle Tweens::add(const void* target, Channel channel, Object* owner, float duration,
                        TweenApply apply) {
  // Runs even for a zero duration; otherwise a tween already on this channel would overwrite the
  // final value on the next advance.
  kill(target, channel);
  uint64_t id = next_++;
  if (duration <= 0.0f) {
    apply(1.0f);
    return TweenHandle(this, id);
  }
  std::unique_ptr<Entry> e;
  if (spare_.empty()) {
    e = std::make_unique<Entry>();
    // room for every entry among the spares, so that the frame that ends a tween allocates nothing
    spare_.reserve(list_.size() + 1);
  } else {
    e = std::move(spare_.back());
    spare_.pop_back();
  }
  // A reused entry still holds its last tween's values, so they are all set again here, except the
  // completion callback, which the sweep emptied.
  e->id = id;
  e->target = target;
  e->channel = channel;
  e->owner = owner;
  e->duration = duration;
  e->elapsed = 0;
  e->delay = 0;
  e->ease = Ease::OutQuad;
  e->apply = std::move(apply);
  e->dead = false;
  list_.push_back(std::move(e));
  return TweenHandle(this, id);
}

void Tweens::kill(const void* target, Channel channel) {
  // So several custom tweens may share a target and run side by side; they are stopped through
  // their handle or their owner.
  if (channel == Channel::Custom) return;  // free tweens are keyed by their own target
  for (auto& e : list_)
    if (e->target == target && e->channel == channel) e->dead = true;
}

// The object tweens capture their object by reference, so this has to run before the object's
// memory goes.
void Tweens::kill_owner(const Object* owner) {
  for (auto& e : list_)
    if (e->owner == owner) e->dead = true;
}

size_t Tweens::count() const {
  size_t n = 0;
  for (auto& e : list_) n += e->dead ? 0 : 1;
  return n;
}

bool Tweens::running(const void* target, Channel channel) const {
  for (auto& e : list_)
    if (!e->dead && e->target == target && e->channel == channel) return true;
  return false;
}

void Tweens::advance(float dt) {
  // callbacks may add tweens: walk by index over those that existed at the start (an entry
  // itself never moves, only the list of them)
  size_t n = list_.size();
  for (size_t i = 0; i < n; ++i) {
    Entry& e = *list_[i];
    // Also catches entries killed by a callback earlier in this same pass.
    if (e.dead) continue;
    float step = dt;
    if (e.delay > 0) {
      e.delay -= dt;
      if (e.delay > 0) continue;
      // With a delay of 0.05 and steps of 0.02, the third step leaves -0.01, so the tween starts
      // 0.01 in and loses no time.
      step = -e.delay;  // what is left of this frame after the delay
      e.delay = 0;
    }
    e.elapsed += step;
    float t = std::min(1.0f, e.elapsed / e.duration);
    bool done = t >= 1.0f;
    e.apply(done ? 1.0f : apply_ease(e.ease, t));
    if (done) {
      // Marked dead before the completion callback runs, so that callback sees the channel as free
      // and can start a follow-up on it.
      e.dead = true;
      TweenDone complete = std::move(e.complete);
      if (complete) complete();
    }
  }
  // finished entries go back to the spares, their captures released
  size_t kept = 0;
  // Covers entries added during the walk too. Survivors close up in order: from dead, B, dead, D,
  // B goes to slot 0 and D to slot 1, and the resize drops the two emptied slots.
  for (size_t i = 0; i < list_.size(); ++i) {
    if (list_[i]->dead) {
      list_[i]->apply.reset();
      list_[i]->complete.reset();
      spare_.push_back(std::move(list_[i]));
    } else if (kept++ != i) {
      list_[kept - 1] = std::move(list_[i]);
    }
  }
  list_.resize(kept);
}

// ---- object tweens ----

static Tweens& tw(Object& o) { return o.scene().tweens(); }

static glm::vec3 lerp3(glm::vec3 a, glm::vec3 b, float t) { return a + (b - a) * t; }

TweenHandle tween_position(Object& o, glm::vec3 world, float d) {
  glm::vec3 from = o.position();
  return tw(o).add(&o, Channel::Position, &o, d,
                   [&o, from, world](float t) { o.set_position(lerp3(from, world, t)); });
}

// One axis of a vector value: read it whole, change the axis, write it whole.
template <class Get, class Set>
static TweenHandle axis_tween(Object& o, Channel ch, int axis, float to, float d, Get get, Set set) {
  // Read when the tween is created, not when its delay ends.
  float from = (o.*get)()[axis];
  return tw(o).add(&o, ch, &o, d, [&o, from, to, axis, get, set](float t) {
    // Reading afresh on each step lets an x tween and a y tween run on one object without undoing
    // each other.
    glm::vec3 v = (o.*get)();
    v[axis] = from + (to - from) * t;
    (o.*set)(v);
  });
}

TweenHandle tween_position_x(Object& o, float x, float d) {
  return axis_tween(o, Channel::PositionX, 0, x, d, &Object::position, &Object::set_position);
}

TweenHandle tween_position_y(Object& o, float y, float d) {
  return axis_tween(o, Channel::PositionY, 1, y, d, &Object::position, &Object::set_position);
}

TweenHandle tween_local_position(Object& o, glm::vec3 local, float d) {
  glm::vec3 from = o.local_position();
  return tw(o).add(&o, Channel::LocalPosition, &o, d,
                   [&o, from, local](float t) { o.set_local_position(lerp3(from, local, t)); });
}

TweenHandle tween_local_x(Object& o, float x, float d) {
  return axis_tween(o, Channel::LocalX, 0, x, d, &Object::local_position, &Object::set_local_position);
}

TweenHandle tween_local_y(Object& o, float y, float d) {
  return axis_tween(o, Channel::LocalY, 1, y, d, &Object::local_position, &Object::set_local_position);
}

TweenHandle tween_scale(Object& o, glm::vec3 s, float d) {
  glm::vec3 from = o.local_scale();
  return tw(o).add(&o, Channel::Scale, &o, d,
                   [&o, from, s](float t) { o.set_local_scale(lerp3(from, s, t)); });
}

TweenHandle tween_scale(Object& o, float u, float d) { return tween_scale(o, glm::vec3(u), d); }

TweenHandle tween_scale_x(Object& o, float x, float d) {
  return axis_tween(o, Channel::ScaleX, 0, x, d, &Object::local_scale, &Object::set_local_scale);
}

TweenHandle tween_scale_y(Object& o, float y, float d) {
  return axis_tween(o, Channel::ScaleY, 1, y, d, &Object::local_scale, &Object::set_local_scale);
}

// Per axis, the way of at most half a turn.
static glm::vec3 shorter_delta(glm::vec3 from, glm::vec3 to) {
  glm::vec3 d = to - from;
  for (int i = 0; i < 3; ++i) {
    // From 350 to 10 the difference is -340, which becomes +20, so the turn goes forward through
    // 360.
    float v = std::fmod(d[i], 360.0f);
    if (v > 180.0f) v -= 360.0f;
    if (v < -180.0f) v += 360.0f;
    d[i] = v;
  }
  return d;
}

TweenHandle tween_rotation(Object& o, glm::vec3 euler, float d) {
  glm::vec3 from = o.euler();
  glm::vec3 delta = shorter_delta(from, euler);
  return tw(o).add(&o, Channel::Rotation, &o, d, [&o, from, delta, euler](float t) {
    // The last step writes the requested angles themselves: 350 plus 20 would otherwise leave 370
    // instead of 10.
    o.set_euler(t >= 1.0f ? euler : from + delta * t);
  });
}

TweenHandle tween_local_rotation(Object& o, glm::vec3 euler, float d) {
  glm::vec3 from = o.local_euler();
  glm::vec3 delta = shorter_delta(from, euler);
  return tw(o).add(&o, Channel::LocalRotation, &o, d, [&o, from, delta, euler](float t) {
    o.set_local_euler(t >= 1.0f ? euler : from + delta * t);
  });
}

// The 32-byte setter limit keeps the whole capture, two floats and the setter, within the 64 bytes
// a tween callback stores inline on common 64-bit platforms.
TweenHandle tween_float(Object& owner, const void* target, float from, float to, float d,
                        SmallFn<void(float), 32> set) {
  return owner.scene().tweens().add(target, Channel::Custom, &owner, d,
                                    [from, to, set = std::move(set)](float t) {
                                      set(from + (to - from) * t);
                                    });
}

}  // namespace qz
