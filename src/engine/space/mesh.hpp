#pragma once
// Triangle meshes, their generators and the component that draws one with a material colour.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component_members.hpp"
#include "engine/core/object.hpp"
#include "engine/core/tween.hpp"

namespace qz {

// Triangles wind so that cross(b - a, c - a) points out of the surface.
struct Mesh {
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Vec2> uvs;  // texture coordinates, v down; empty when the mesh has none
  std::vector<uint32_t> indices;
  size_t triangle_count() const { return indices.size() / 3; }
};

// An axis-aligned box of that size about the origin.
std::shared_ptr<Mesh> make_box(Vec3 size);
// A cylinder along y from 0 to height; a top radius of 0 makes a cone. Capped at both ends.
std::shared_ptr<Mesh> make_cylinder(float radius_bottom, float radius_top, float height,
                                    int segments);
// A uv sphere about the origin.
std::shared_ptr<Mesh> make_sphere(float radius, int rings, int segments);
// A flat rectangle in the x-y plane facing -z (towards a camera looking along +z), divided into
// cells; uvs run over the whole rectangle.
std::shared_ptr<Mesh> make_plane(Vec2 size, int cells_x = 1, int cells_y = 1);
// A torus in the x-z plane about the y axis.
std::shared_ptr<Mesh> make_torus(float radius, float tube, int segments, int sides);

class MeshRenderer : public Component {
  QZ_COMPONENT(MeshRenderer)
 public:
  std::shared_ptr<const Mesh> mesh;
  Color color{1, 1, 1, 1};  // the material colour
  std::string texture;      // picture name in the assets; empty for none
  bool double_sided = false;
  bool lit = true;          // unlit meshes show their colour as it is (flames, markers)
  // Lower layers are drawn first whatever their depth: floors and map surfaces lie under all.
  int layer = 0;
  template <class L>
  static void members(L& list) {
    list.copy(&MeshRenderer::mesh, &MeshRenderer::color, &MeshRenderer::texture, &MeshRenderer::double_sided,
              &MeshRenderer::lit, &MeshRenderer::layer);
  }
  QZ_COPIED_MEMBERS(MeshRenderer)
};

TweenHandle tween_material_color(MeshRenderer& r, Color c, float duration);
TweenHandle tween_material_alpha(MeshRenderer& r, float a, float duration);

}  // namespace qz
