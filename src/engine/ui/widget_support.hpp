#pragma once
// What the widgets' own files share: not for screens.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "engine/core/object.hpp"
#include "engine/core/scene.hpp"

namespace qz {

// Handlers may add or remove handlers, or destroy the widget: run a snapshot.
template <class F, class... A>
void run_handlers(const std::vector<F>& list, A&&... args) {
  auto copy = list;
  for (auto& fn : copy)
    if (fn) fn(args...);
}

// A screen point (bottom-left origin) in an object's local units; false if the object is
// collapsed (zero scale) and has no inverse.
inline bool screen_to_local(const Object& o, Vec2 screen_px, Vec2& out) {
  Mat4 m = o.world_matrix();
  if (std::fabs(glm::determinant(glm::mat3(m))) < 1e-12f) return false;
  Vec2 c = o.scene().screen_to_canvas(screen_px);
  Vec4 l = glm::inverse(m) * Vec4(c.x, c.y, 0, 1);
  out = Vec2(l.x, l.y);
  return true;
}

inline float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace qz
