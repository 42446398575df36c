/*
 * Converts between world points and points on a flat view by one pinhole model, in which half the
 * view's height spans tan(fov/2) at depth 1. Casting a ray and projecting a point are inverses, so
 * a change to the scaling in one must be mirrored in the other. The free functions apply that
 * model to the scene's main camera, measuring in canvas units.
 */
#include "engine/space/camera.hpp"

#include <cmath>

#include "engine/core/scene.hpp"

namespace qz {

Vec3 Camera::to_view(Vec3 world) const {
  const Object& o = object();
  return glm::inverse(o.rotation()) * (world - o.position());
}

Ray Camera::screen_ray(Vec2 px, Vec2 size) const {
  float w = size.x > 0 ? size.x : 1.0f, h = size.y > 0 ? size.y : 1.0f;
  float t = std::tan(glm::radians(std::clamp(fov, 0.01f, 179.0f)) * 0.5f);
  float nx = px.x / w * 2.0f - 1.0f, ny = px.y / h * 2.0f - 1.0f;
  // With fov 90, a 200 by 100 view and px (150, 50), t is 1, nx 0.5 and ny 0, giving (1, 0, 1): 45
  // degrees to the right.
  Vec3 dir_view(nx * t * (w / h), ny * t, 1.0f);
  Ray r;
  r.origin = object().position();
  r.direction = glm::normalize(object().rotation() * dir_view);
  return r;
}

std::optional<Vec2> Camera::world_to_screen(Vec3 world, Vec2 size) const {
  Vec3 v = to_view(world);
  // With a positive near_clip this also keeps the divisions by v.z below from reaching zero;
  // far_clip is not tested.
  if (v.z < near_clip) return std::nullopt;
  float w = size.x > 0 ? size.x : 1.0f, h = size.y > 0 ? size.y : 1.0f;
  float t = std::tan(glm::radians(std::clamp(fov, 0.01f, 179.0f)) * 0.5f);
  float nx = v.x / (v.z * t * (w / h)), ny = v.y / (v.z * t);
  return Vec2((nx + 1.0f) * 0.5f * w, (ny + 1.0f) * 0.5f * h);
}

std::unique_ptr<Component> Camera::clone() const {
  auto c = std::make_unique<Camera>();
  // A new setting must be copied here too, or clones get its default.
  c->fov = fov;
  c->near_clip = near_clip;
  c->far_clip = far_clip;
  return c;
}

Camera& ensure_main_camera(Scene& scene) {
  Object* o = scene.root().find("Main Camera");
  if (!o) o = &scene.root().add_child_3d("Main Camera");
  Camera* c = o->get<Camera>();
  if (!c) c = &o->add<Camera>();
  scene.set_main_camera(c);
  return *c;
}

std::optional<Vec2> project_through_main_camera(Scene& scene, const Object& o) {
  Camera* cam = scene.main_camera();
  if (!cam) return std::nullopt;
  auto p = cam->world_to_screen(o.position(), scene.canvas_size());
  if (!p) return std::nullopt;
  return scene.canvas_to_screen(*p);
}

std::optional<Ray> canvas_ray(Scene& scene, Vec2 canvas_point) {
  Camera* cam = scene.main_camera();
  if (!cam) return std::nullopt;
  return cam->screen_ray(canvas_point, scene.canvas_size());
}

TweenHandle tween_fov(Camera& c, float fov, float duration) {
  float from = c.fov;
  Camera* cp = &c;
  // The callback keeps a raw pointer, so the camera must outlive its last run.
  return c.scene().tweens().add(cp, Channel::Fov, &c.object(), duration,
                                [cp, from, fov](float t) { cp->fov = from + (fov - from) * t; });
}

}  // namespace qz
