/*
 * Generates box, cylinder, sphere, plane and torus meshes, and fades a mesh renderer's colour over
 * time. Each generator appends vertices through vert and triangles through tri or quad without
 * minding their winding, then runs orient last to turn the triangles outward. Counts that are too
 * small are raised to the least that still makes a shape. The fades run as tweens of the scene
 * that owns the renderer.
 */
#include "engine/space/mesh.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/scene.hpp"

namespace qz {

namespace {
constexpr float kPi = 3.14159265358979f;

void tri(Mesh& m, uint32_t a, uint32_t b, uint32_t c) {
  m.indices.push_back(a);
  m.indices.push_back(b);
  m.indices.push_back(c);
}
// Grows the three arrays together, so one index serves position, normal and uv. Cylinders and tori
// pass no uv, so theirs stay at (0, 0).
uint32_t vert(Mesh& m, Vec3 p, Vec3 n, Vec2 uv = {0, 0}) {
  m.positions.push_back(p);
  m.normals.push_back(n);
  m.uvs.push_back(uv);
  return static_cast<uint32_t>(m.positions.size() - 1);
}
// a quad a-b-c-d whose outward side sees a, b, c, d clockwise in a left-handed view
void quad(Mesh& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  tri(m, a, b, c);
  tri(m, a, c, d);
}
// Winds each triangle so its face normal agrees with the outward direction `out`.
void orient(Mesh& m, size_t first_index, Vec3 centre_hint, bool use_hint) {
  for (size_t i = first_index; i + 2 < m.indices.size(); i += 3) {
    Vec3 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]],
         c = m.positions[m.indices[i + 2]];
    Vec3 n = glm::cross(b - a, c - a);
    // Outward is either the way from the hint to the triangle's middle, or the sum of its corner
    // normals. The second needs the normals to be right already, but also suits shapes that no
    // single centre describes, such as the torus.
    Vec3 out = use_hint ? (a + b + c) / 3.0f - centre_hint
                        : m.normals[m.indices[i]] + m.normals[m.indices[i + 1]] + m.normals[m.indices[i + 2]];
    // Swapping two corners reverses the cross product and leaves the shape as it is.
    if (glm::dot(n, out) < 0) std::swap(m.indices[i + 1], m.indices[i + 2]);
  }
}
}  // namespace

std::shared_ptr<Mesh> make_box(Vec3 size) {
  auto m = std::make_shared<Mesh>();
  Vec3 h = size * 0.5f;
  const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vec3& n : normals) {
    // two axes spanning the face
    Vec3 u = std::fabs(n.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
    // n, u and v lie along the axes, so multiplying by h picks out one half extent each. For size
    // (2, 4, 6) the +x face has centre (1, 0, 0), hu (0, 2, 0) and hv (0, 0, 3).
    Vec3 v = glm::cross(n, u);
    Vec3 c = n * h;
    Vec3 hu = u * h, hv = v * h;
    uint32_t a = vert(*m, c - hu - hv, n, {0, 1}), b = vert(*m, c + hu - hv, n, {1, 1}),
             cc = vert(*m, c + hu + hv, n, {1, 0}), d = vert(*m, c - hu + hv, n, {0, 0});
    quad(*m, a, b, cc, d);
  }
  orient(*m, 0, Vec3(0), false);
  return m;
}

std::shared_ptr<Mesh> make_cylinder(float rb, float rt, float height, int segments) {
  auto m = std::make_shared<Mesh>();
  segments = std::max(3, segments);
  // Rise of the side normal per unit outward, which keeps it square to the slanted side. With rb
  // 1, rt 0 and height 2 the slope is 0.5, and (1, 0.5) is perpendicular to the side's direction
  // (-1, 2). The floor on height avoids a division by zero.
  float slope = (rb - rt) / std::max(height, 1e-6f);
  for (int i = 0; i < segments; ++i) {
    float a0 = 2 * kPi * i / segments, a1 = 2 * kPi * (i + 1) / segments;
    Vec3 d0(std::cos(a0), 0, std::sin(a0)), d1(std::cos(a1), 0, std::sin(a1));
    Vec3 n0 = glm::normalize(d0 + Vec3(0, slope, 0)), n1 = glm::normalize(d1 + Vec3(0, slope, 0));
    uint32_t b0 = vert(*m, d0 * rb, n0), b1 = vert(*m, d1 * rb, n1);
    uint32_t t0 = vert(*m, d0 * rt + Vec3(0, height, 0), n0),
             t1 = vert(*m, d1 * rt + Vec3(0, height, 0), n1);
    // With no top radius t0 and t1 coincide, so one triangle is enough and the second would have
    // no area.
    if (rt > 0) quad(*m, b0, b1, t1, t0);
    else tri(*m, b0, b1, t0);
  }
  size_t caps = m->indices.size();
  // The caps get vertices of their own, as their normals point straight down and up while the
  // sides' point outward.
  uint32_t cb = vert(*m, Vec3(0, 0, 0), Vec3(0, -1, 0));
  uint32_t ct = vert(*m, Vec3(0, height, 0), Vec3(0, 1, 0));
  for (int i = 0; i < segments; ++i) {
    float a0 = 2 * kPi * i / segments, a1 = 2 * kPi * (i + 1) / segments;
    Vec3 d0(std::cos(a0), 0, std::sin(a0)), d1(std::cos(a1), 0, std::sin(a1));
    tri(*m, cb, vert(*m, d0 * rb, {0, -1, 0}), vert(*m, d1 * rb, {0, -1, 0}));
    if (rt > 0)
      tri(*m, ct, vert(*m, d0 * rt + Vec3(0, height, 0), {0, 1, 0}),
          vert(*m, d1 * rt + Vec3(0, height, 0), {0, 1, 0}));
  }
  orient(*m, 0, Vec3(0), false);
  (void)caps;
  return m;
}

std::shared_ptr<Mesh> make_sphere(float radius, int rings, int segments) {
  auto m = std::make_shared<Mesh>();
  rings = std::max(2, rings);
  segments = std::max(3, segments);
  for (int r = 0; r <= rings; ++r) {
    float phi = kPi * r / rings;  // from the top
    // The last column repeats the first one's positions with u = 1, so the texture runs on to its
    // edge instead of back across the final segment.
    for (int s = 0; s <= segments; ++s) {
      float th = 2 * kPi * s / segments;
      Vec3 n(std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th));
      vert(*m, n * radius, n, {static_cast<float>(s) / segments, static_cast<float>(r) / rings});
    }
  }
  auto at = [&](int r, int s) { return static_cast<uint32_t>(r * (segments + 1) + s); };
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      // At each pole a whole row of vertices shares one point, so the triangle with an edge along
      // that row is left out. With 2 rings and 3 segments that leaves 6 triangles.
      if (r > 0) tri(*m, at(r, s), at(r, s + 1), at(r + 1, s));
      if (r < rings - 1) tri(*m, at(r, s + 1), at(r + 1, s + 1), at(r + 1, s));
    }
  // The sphere surrounds the origin, so the direction from there to a triangle's middle is
  // outward.
  orient(*m, 0, Vec3(0), true);
  return m;
}

std::shared_ptr<Mesh> make_plane(Vec2 size, int cx, int cy) {
  auto m = std::make_shared<Mesh>();
  cx = std::max(1, cx);
  cy = std::max(1, cy);
  for (int j = 0; j <= cy; ++j)
    for (int i = 0; i <= cx; ++i) {
      float u = static_cast<float>(i) / cx, v = static_cast<float>(j) / cy;
      // y falls as v grows, which puts v = 0 at the top edge.
      vert(*m, Vec3((u - 0.5f) * size.x, (0.5f - v) * size.y, 0), Vec3(0, 0, -1), {u, v});
    }
  auto at = [&](int i, int j) { return static_cast<uint32_t>(j * (cx + 1) + i); };
  for (int j = 0; j < cy; ++j)
    for (int i = 0; i < cx; ++i) quad(*m, at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
  orient(*m, 0, Vec3(0), false);
  return m;
}

std::shared_ptr<Mesh> make_torus(float radius, float tube, int segments, int sides) {
  auto m = std::make_shared<Mesh>();
  segments = std::max(3, segments);
  sides = std::max(3, sides);
  for (int i = 0; i <= segments; ++i) {
    float a = 2 * kPi * i / segments;
    Vec3 ring(std::cos(a), 0, std::sin(a));
    for (int j = 0; j <= sides; ++j) {
      float b = 2 * kPi * j / sides;
      // The tube's circle is spanned by the ring direction and the y axis, so n is both the offset
      // from the tube's centre line and the surface normal.
      Vec3 n = ring * std::cos(b) + Vec3(0, std::sin(b), 0);
      vert(*m, ring * radius + n * tube, n);
    }
  }
  auto at = [&](int i, int j) { return static_cast<uint32_t>(i * (sides + 1) + j); };
  for (int i = 0; i < segments; ++i)
    for (int j = 0; j < sides; ++j) quad(*m, at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
  orient(*m, 0, Vec3(0), false);
  return m;
}

TweenHandle tween_material_color(MeshRenderer& r, Color c, float duration) {
  Color from = r.color;
  // The callback holds this bare pointer, so the renderer has to outlive the tween's last step.
  MeshRenderer* rp = &r;
  return r.scene().tweens().add(rp, Channel::MaterialColor, &r.object(), duration,
                                [rp, from, c](float t) {
                                  if (t >= 1.0f) {
                                    rp->color = c;  // land exactly on the target
                                    return;
                                  }
                                  rp->color = Color{from.r + (c.r - from.r) * t, from.g + (c.g - from.g) * t,
                                                    from.b + (c.b - from.b) * t, from.a + (c.a - from.a) * t};
                                });
}

TweenHandle tween_material_alpha(MeshRenderer& r, float a, float duration) {
  // The whole colour is tweened, with red, green and blue aimed at their present values. A change
  // made to them during the fade is therefore overwritten at the next step.
  Color c = r.color;
  c.a = a;
  return tween_material_color(r, c, duration);
}

}  // namespace qz
