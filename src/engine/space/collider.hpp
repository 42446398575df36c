#pragma once
// Box and sphere colliders on 3D objects, and the ray cast that finds the nearest one hit.
#include <limits>
#include <optional>
#include <string>

#include "engine/core/object.hpp"
#include "engine/space/camera.hpp"

namespace qz {

class Collider : public Component {
 public:
  // Distance along the ray to the first hit, if any (the ray's direction is unit length).
  virtual std::optional<float> intersect(const Ray& r) const = 0;
};

// A box in the object's own space (so it turns and scales with the object).
class BoxCollider : public Collider {
  QZ_COMPONENT(BoxCollider)
 public:
  Vec3 centre{0, 0, 0};
  Vec3 size{1, 1, 1};
  std::optional<float> intersect(const Ray& r) const override;
  std::unique_ptr<Component> clone() const override;
};

// A sphere about a point of the object's own space; the radius grows with the largest scale.
class SphereCollider : public Collider {
  QZ_COMPONENT(SphereCollider)
 public:
  Vec3 centre{0, 0, 0};
  float radius = 0.5f;
  std::optional<float> intersect(const Ray& r) const override;
  std::unique_ptr<Component> clone() const override;
};

struct RayHit {
  Object* object = nullptr;
  std::string tag;
  Vec3 point{0, 0, 0};
  float distance = 0;
};

// The nearest hit over every active, enabled collider in the scene.
std::optional<RayHit> raycast(Scene& scene, const Ray& ray,
                              float max_dist = std::numeric_limits<float>::infinity());

}  // namespace qz
