/*
 * Moves or turns an object a little each frame, or writes its slider's value into a text. Drift
 * and Spin step by scene().motion_dt() and ignore the dt they are handed, so their pace follows
 * the scene's motion clock. Clones copy the settings but not what is found at run time, such as
 * the start position or the bound text.
 */
#include "devices/props.hpp"

#include "engine/core/scene.hpp"
#include "engine/text/format.hpp"

namespace qz {

Drift::Drift() {
  scalar("speed", speed);
  scalar("reStart", reStart);
  scalar("moveType", [this] { return format_int(static_cast<int>(moveType)); });
}

std::unique_ptr<Component> Drift::clone() const {
  auto c = std::make_unique<Drift>();
  c->moveType = moveType;
  c->speed = speed;
  c->reStart = reStart;
  return c;
}

// A world position, and it must be taken before the first on_show, or reStart would send the
// object to (0, 0, 0).
void Drift::on_create() { initPos = object().position(); }

void Drift::on_show() {
  if (reStart) object().set_position(initPos);
}

void Drift::on_frame(float) {
  const float dt = scene().motion_dt();
  Vec3 step(0);
  switch (moveType) {
    case MoveType::x: step.x = speed * dt; break;
    case MoveType::y: step.y = speed * dt; break;
    case MoveType::z: step.z = speed * dt; break;
    default: return;
  }
  Object& o = object();
  Vec3 d = o.rotation() * step;
  Object* p = o.parent();
  if (!p) return o.set_local_position(o.local_position() + d);
  // position() and set_position() would each build the parent's world matrix: build it once
  Mat4 pw = p->world_matrix();
  // The step is added in world space and then brought back through the inverse, so the parent's
  // scale does not change the pace. That scale must not be zero on any axis.
  Vec3 world = Vec3(pw * Vec4(o.local_position(), 1.0f)) + d;
  o.set_local_position(Vec3(glm::inverse(pw) * Vec4(world, 1.0f)));
}

Spin::Spin() {
  scalar("speed", speed);
  scalar("rotType", [this] { return format_int(static_cast<int>(rotType)); });
}

std::unique_ptr<Component> Spin::clone() const {
  auto c = std::make_unique<Spin>();
  c->speed = speed;
  c->rotType = rotType;
  return c;
}

void Spin::on_frame(float) {
  float a = speed * scene().motion_dt();
  switch (rotType) {
    case RotType::x: object().rotate_self(Vec3(a, 0, 0)); break;
    case RotType::y: object().rotate_self(Vec3(0, a, 0)); break;
    case RotType::z: object().rotate_self(Vec3(0, 0, a)); break;
    default: break;
  }
}

SliderValueText::SliderValueText() {
  field("text_value", text_value);
  field("s", s);
}

std::unique_ptr<Component> SliderValueText::clone() const { return std::make_unique<SliderValueText>(); }

void SliderValueText::on_first_frame() {
  if (!text_value) text_value = object().get_in_children<Text>();
  if (!s) s = object().get<Slider>();
}

void SliderValueText::on_frame(float) {
  if (!text_value || !s) return;
  // A value of 0.25 reads as 25, with no percent sign.
  text_value->text = format_general(s->value() * 100.0f);
}

}  // namespace qz
