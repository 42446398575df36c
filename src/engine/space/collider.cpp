/*
 * Casts a ray against the scene's colliders and reports the nearest hit. raycast flattens the
 * object tree into a list, asks each collider for its distance and keeps the smallest within the
 * limit. Boxes are tested in their object's own space and the hit is brought back to world space,
 * while spheres are tested in world space directly. Both answer in world units, so their distances
 * can be compared.
 */
#include "engine/space/collider.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/scene.hpp"

namespace qz {

std::optional<float> BoxCollider::intersect(const Ray& r) const {
  Mat4 m = object().world_matrix();
  if (std::fabs(glm::determinant(glm::mat3(m))) < 1e-12f) return std::nullopt;  // collapsed
  Mat4 inv = glm::inverse(m);
  Vec3 o = Vec3(inv * Vec4(r.origin, 1.0f));
  Vec3 d = Vec3(inv * Vec4(r.direction, 0.0f));
  Vec3 lo = centre - size * 0.5f, hi = centre + size * 0.5f;
  float t0 = -std::numeric_limits<float>::infinity(), t1 = std::numeric_limits<float>::infinity();
  // t0 is the latest entry and t1 the earliest exit over the axes; the ray misses once entry
  // passes exit. For a unit box at the origin and a ray from z = -5 along +z, the z faces give 4.5
  // and 5.5, so the hit is at 4.5.
  for (int i = 0; i < 3; ++i) {
    // Parallel to this pair of faces, so there is nothing to divide by: the ray must already start
    // between them.
    if (std::fabs(d[i]) < 1e-12f) {
      if (o[i] < lo[i] || o[i] > hi[i]) return std::nullopt;
      continue;
    }
    float a = (lo[i] - o[i]) / d[i], b = (hi[i] - o[i]) / d[i];
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    if (t0 > t1) return std::nullopt;
  }
  if (t1 < 0) return std::nullopt;
  float t = t0 >= 0 ? t0 : 0.0f;  // a ray starting inside hits at once
  // back to world distance (the local direction is scaled)
  Vec3 local_hit = o + d * t;
  Vec3 world_hit = Vec3(m * Vec4(local_hit, 1.0f));
  return glm::length(world_hit - r.origin);
}

std::unique_ptr<Component> BoxCollider::clone() const {
  auto c = std::make_unique<BoxCollider>();
  c->centre = centre;
  c->size = size;
  return c;
}

std::optional<float> SphereCollider::intersect(const Ray& r) const {
  Vec3 s = object().lossy_scale();
  float rad = radius * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
  Vec3 c = Vec3(object().world_matrix() * Vec4(centre, 1.0f));
  Vec3 oc = r.origin - c;
  float b = glm::dot(oc, r.direction);
  float cc = glm::dot(oc, oc) - rad * rad;
  float disc = b * b - cc;
  if (disc < 0) return std::nullopt;
  float sq = std::sqrt(disc);
  float t = -b - sq;
  if (t < 0) t = -b + sq;  // inside the sphere
  if (t < 0) return std::nullopt;
  // An origin within or on the sphere hits at distance 0, as with the box.
  if (cc <= 0) t = 0;
  return t;
}

std::unique_ptr<Component> SphereCollider::clone() const {
  auto c = std::make_unique<SphereCollider>();
  c->centre = centre;
  c->radius = radius;
  return c;
}

namespace {
void collect(Object& o, std::vector<Collider*>& out) {
  // An inactive object hides its whole subtree, while a disabled collider hides itself alone.
  if (!o.active_self() || o.destroyed()) return;
  for (auto& c : o.components())
    if (auto* col = dynamic_cast<Collider*>(c.get()); col && col->enabled()) out.push_back(col);
  for (auto& ch : o.children()) collect(*ch, out);
}
}  // namespace

std::optional<RayHit> raycast(Scene& scene, const Ray& ray, float max_dist) {
  std::vector<Collider*> cols;
  collect(scene.root(), cols);
  std::optional<RayHit> best;
  for (Collider* c : cols) {
    auto t = c->intersect(ray);
    if (!t || *t > max_dist) continue;
    // On a tie the collider met first in the tree stays.
    if (!best || *t < best->distance) {
      RayHit h;
      h.object = &c->object();
      h.tag = c->object().tag;
      h.distance = *t;
      h.point = ray.origin + ray.direction * *t;
      best = h;
    }
  }
  return best;
}

}  // namespace qz
