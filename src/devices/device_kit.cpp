/*
 * Small helpers for building screens: they fetch sprites and clips through the scene's assets,
 * change scale and volume through the scene's tweens, and wrap the kit's button and the mesh
 * renderer. They keep no state of their own.
 */
#include "devices/device_kit.hpp"

#include "engine/core/scene.hpp"
#include "engine/ui/assets.hpp"
#include "shell/hud_kit.hpp"

namespace qz {

// The bare sprite is also returned when the assets exist but give none for this name, so the
// result is not null.
std::shared_ptr<Sprite> device_sprite(Scene& scene, const std::string& name) {
  if (Assets* a = scene.services().assets)
    if (auto s = a->sprite(name)) return s;
  auto s = std::make_shared<Sprite>();
  s->name = name;
  return s;
}

std::shared_ptr<AudioClip> device_clip(Scene& scene, const std::string& name) {
  if (Assets* a = scene.services().assets) return a->clip(name);
  return nullptr;
}

TweenHandle tween_scale_y_exact(Object& o, float y, float duration) {
  float from = o.local_scale().y;
  Object* op = &o;
  return o.scene().tweens().add(op, Channel::ScaleY, op, duration, [op, from, y](float t) {
    Vec3 s = op->local_scale();
    // The last step writes `y` itself, since the interpolated value could miss it by rounding.
    s.y = t >= 1.0f ? y : from + (y - from) * t;
    op->set_local_scale(s);
  });
}

void set_volume_now(AudioSource& a, float v) {
  // A fade left running would overwrite the new volume on its next step.
  a.scene().tweens().kill(&a, Channel::Volume);
  a.set_volume(v);
}

void add_click_sound(Button& b) { hud::add_click_sound(b.object()); }

Button& plate_button(Object& parent, const std::string& name, const std::string& text, Vec2 pos,
                     Vec2 size, float font) {
  Button& b = hud::button(parent, name, text, pos, size, font);
  add_click_sound(b);
  return b;
}

MeshRenderer& solid(Object& o, std::shared_ptr<Mesh> mesh, Color c, bool lit) {
  auto& r = o.add<MeshRenderer>();
  r.mesh = std::move(mesh);
  r.color = c;
  r.lit = lit;
  return r;
}

}  // namespace qz
