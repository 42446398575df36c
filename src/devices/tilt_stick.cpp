/*
 * Turns a press into a deflection from the object's centre: follow() stores it, on_frame() passes
 * it to on_move, and release() reports the end once, although both pointer-up and end-drag call
 * it.
 */
#include "devices/tilt_stick.hpp"

#include <algorithm>

#include "engine/core/scene.hpp"

namespace qz {

void TiltStick::on_pointer_down(const Pointer& p) {
  held_ = true;
  follow(p.position);
}
void TiltStick::on_drag(const Pointer& p) {
  if (held_) follow(p.position);
}
void TiltStick::on_end_drag(const Pointer&) { release(); }
void TiltStick::on_pointer_up(const Pointer&) { release(); }

void TiltStick::follow(Vec2 px) {
  Object& o = object();
  Vec3 c[4];
  o.world_corners(c);
  Vec2 centre = (Vec2(c[0]) + Vec2(c[2])) * 0.5f;
  // Half the diagonal over √2 is half the side of a square: 200 by 200 gives 100. The minimum of 1
  // keeps the division below defined.
  float radius = std::max(1.0f, glm::length(Vec2(c[2]) - Vec2(c[0])) * 0.5f / 1.41421356f);
  Vec2 d = (scene().screen_to_canvas(px) - centre) / radius;
  if (glm::length(d) > 1.0f) d = glm::normalize(d);
  deflection_ = d;
  if (knob) knob->set_anchored_position(d * radius * 0.6f);
}

void TiltStick::release() {
  if (!held_) return;
  held_ = false;
  deflection_ = Vec2(0);
  if (knob) knob->set_anchored_position(Vec2(0));
  if (on_release) on_release();
}

void TiltStick::on_frame(float) {
  if (held_ && glm::length(deflection_) > dead_zone && on_move) on_move(deflection_);
}

// Resets the stick like release(), but without calling on_release.
void TiltStick::on_hide() {
  held_ = false;
  deflection_ = Vec2(0);
  if (knob) knob->set_anchored_position(Vec2(0));
}

}  // namespace qz
