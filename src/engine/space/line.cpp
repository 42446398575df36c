/*
 * Copies a line's two end points, width and colour into a new component.
 */
#include "engine/space/line.hpp"

namespace qz {

std::unique_ptr<Component> LineRenderer::clone() const {
  auto c = std::make_unique<LineRenderer>();
  c->points[0] = points[0];
  c->points[1] = points[1];
  c->width = width;
  c->color = color;
  return c;
}

}  // namespace qz
