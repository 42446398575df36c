#pragma once
// The camera that looks into the 3D companion views: a vertical field of view in degrees, near
// and far planes, rays through screen points and projection of world points back to the screen.
#include <optional>

#include "engine/core/object.hpp"
#include "engine/core/tween.hpp"

namespace qz {

struct Ray {
  Vec3 origin{0, 0, 0};
  Vec3 direction{0, 0, 1};  // unit length
};

class Camera : public Component {
  QZ_COMPONENT(Camera)
 public:
  float fov = 60.0f;  // vertical, degrees
  float near_clip = 0.1f;
  float far_clip = 1000.0f;

  // A point in camera space: x right, y up, z along the view (depth).
  Vec3 to_view(Vec3 world) const;
  // The ray from the camera through a screen point (bottom-left origin) of a screen of that size.
  Ray screen_ray(Vec2 screen_px_bottom_left, Vec2 screen_size) const;
  // Where a world point lands on such a screen (bottom-left origin); none behind the near plane.
  std::optional<Vec2> world_to_screen(Vec3 world, Vec2 screen_size) const;
  std::unique_ptr<Component> clone() const override;
};

// Finds or makes "Main Camera" below the root, gives it a Camera if it has none and makes that
// the scene's main camera.
Camera& ensure_main_camera(Scene& scene);

// The screen point (pixels, bottom-left origin) of a 3D object's position through the main
// camera, with the 3D view laid over the canvas as it is drawn. None without a camera, or when the
// point lies behind it.
std::optional<Vec2> project_through_main_camera(Scene& scene, const Object& o);

// Canvas point (canvas units, bottom-left origin) -> the main camera's ray through it.
std::optional<Ray> canvas_ray(Scene& scene, Vec2 canvas_point);

TweenHandle tween_fov(Camera& c, float fov, float duration);

}  // namespace qz
