#pragma once
// A straight line between two world points, drawn through the main camera.
#include "engine/core/object.hpp"

namespace qz {

class LineRenderer : public Component {
  QZ_COMPONENT(LineRenderer)
 public:
  Vec3 points[2] = {Vec3(0), Vec3(0)};  // world positions
  float width = 4.0f;                    // canvas units on screen
  Color color{0.16f, 0.83f, 1.0f, 1.0f};
  void set_position(int index, Vec3 p) {
    if (index == 0 || index == 1) points[index] = p;
  }
  Vec3 position(int index) const { return points[index == 1 ? 1 : 0]; }
  std::unique_ptr<Component> clone() const override;
};

}  // namespace qz
