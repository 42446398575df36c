/*
 * Tests the 3D side of the engine: camera rays and projection, collider hits, generated meshes,
 * and the triangles draw_world puts into a draw list. Most tests share a fixture whose camera sits
 * at z -10 looking along +z, and the expected distances and pixel sizes follow from that. Drawing
 * is judged from the vertices alone, by their count, colour, place and order, since that order is
 * the painting order. Two tests compare whole frames byte for byte to show that triangles kept
 * between frames give way to changes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/core/scene.hpp"
#include "engine/frame/frame_builder.hpp"
#include "engine/render/draw_list.hpp"
#include "engine/space/camera.hpp"
#include "engine/space/collider.hpp"
#include "engine/space/line.hpp"
#include "engine/space/mesh.hpp"
#include "engine/space/world_draw.hpp"
#include "engine/ui/widgets.hpp"

using namespace qz;

namespace {

// Width and height in pixels, with y going up: y 1080 is the top edge in the ray tests below.
constexpr Vec2 kScreen{1920, 1080};

struct SpaceFixture : ::testing::Test {
  Scene scene{Services{}};
  Camera* cam = nullptr;
  // Runs before each test body on a fresh scene. Ten units between the eye and the origin is the
  // base of the distances expected below; moving the camera here means working them out again.
  void SetUp() override {
    cam = &ensure_main_camera(scene);
    cam->object().set_local_position(Vec3(0, 0, -10));
  }
};

void expect_vec(Vec3 a, Vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST_F(SpaceFixture, EnsureMainCameraReusesTheSceneCamera) {
  EXPECT_EQ(scene.main_camera(), cam);
  // Asking again must hand back the same camera and not add a second one.
  EXPECT_EQ(&ensure_main_camera(scene), cam);
  EXPECT_EQ(scene.root().find("Main Camera"), &cam->object());
}

TEST_F(SpaceFixture, RayThroughTheCentreIsTheForwardAxis) {
  cam->object().set_euler(Vec3(20, 35, 0));
  // Pitch and yaw turn the ray about the eye, so its origin stays put and only the direction
  // follows the object.
  Ray r = cam->screen_ray(kScreen * 0.5f, kScreen);
  expect_vec(r.origin, Vec3(0, 0, -10));
  expect_vec(r.direction, cam->object().forward());
}

TEST_F(SpaceFixture, TopEdgeRayIsHalfTheFieldOfViewUp) {
  cam->fov = 60;
  Ray r = cam->screen_ray(Vec2(960, 1080), kScreen);
  // The pixel is in the middle column, so the direction has no x part and atan2(y, z) is the full
  // angle up from the forward axis: half of 60 is 30.
  float angle = glm::degrees(std::atan2(r.direction.y, r.direction.z));
  EXPECT_NEAR(angle, 30.0f, 1e-3f);
  cam->fov = 30;
  // The bottom edge gives the same half angle downwards, 30 / 2 = 15 with a minus sign.
  r = cam->screen_ray(Vec2(960, 0), kScreen);
  EXPECT_NEAR(glm::degrees(std::atan2(r.direction.y, r.direction.z)), -15.0f, 1e-3f);
}

TEST_F(SpaceFixture, ProjectionAndRayAgreeAcrossTheScreen) {
  cam->object().set_euler(Vec3(10, -25, 5));
  cam->fov = 45;
  // Two corners, two uneven points and the centre, under a turn about three axes, so a swapped
  // axis or a wrong aspect ratio cannot cancel out.
  const Vec2 pts[] = {{0, 0}, {1920, 1080}, {300, 900}, {1500, 120}, {960, 540}};
  for (Vec2 p : pts) {
    Ray r = cam->screen_ray(p, kScreen);
    // Points along one ray share one pixel, so the distance 7.5 does not matter as long as it lies
    // in front of the eye.
    auto back = cam->world_to_screen(r.origin + r.direction * 7.5f, kScreen);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->x, p.x, 0.05f);
    EXPECT_NEAR(back->y, p.y, 0.05f);
  }
}

TEST_F(SpaceFixture, PointsBehindTheCameraHaveNoScreenPoint) {
  // The eye is at z -10, so z -12 is two units behind it.
  EXPECT_FALSE(cam->world_to_screen(Vec3(0, 0, -12), kScreen));
  EXPECT_FALSE(cam->world_to_screen(Vec3(0, 0, -10), kScreen));  // on the eye
  EXPECT_TRUE(cam->world_to_screen(Vec3(0, 0, 0), kScreen));
}

TEST_F(SpaceFixture, ProjectThroughMainCameraGivesScreenPixels) {
  Object& o = scene.root().add_child_3d("o");
  o.set_local_position(Vec3(0, 0, 5));
  auto p = project_through_main_camera(scene, o);
  ASSERT_TRUE(p);
  // The object is on the camera's axis, so it lands in the middle of the screen at whatever depth:
  // 1920 / 2 and 1080 / 2.
  EXPECT_NEAR(p->x, 960, 1e-3f);
  EXPECT_NEAR(p->y, 540, 1e-3f);
  scene.set_screen_size(960, 540);  // the canvas scaled to half
  p = project_through_main_camera(scene, o);
  ASSERT_TRUE(p);
  EXPECT_NEAR(p->x, 480, 1e-3f);
  EXPECT_NEAR(p->y, 270, 1e-3f);
}

TEST_F(SpaceFixture, FovTweenReachesItsTargetAndAZeroDurationSetsAtOnce) {
  cam->fov = 60;
  tween_fov(*cam, 30, 0.5f);
  // 31 steps of 1/60 s come to about 0.517 s, just past the 0.5 s duration; 30 steps could end a
  // rounding error short of it.
  for (int i = 0; i < 31; ++i) scene.step(1 / 60.0f);
  EXPECT_FLOAT_EQ(cam->fov, 30);
  // No step follows, so the value has to be set inside the call itself.
  tween_fov(*cam, 45, 0);
  EXPECT_FLOAT_EQ(cam->fov, 45);
}

// ---- colliders ----

TEST_F(SpaceFixture, RaycastFindsTheNearestActiveColliderWithItsTag) {
  // The far box is added first, so taking the first collider in scene order would give the wrong
  // answer.
  Object& far = scene.root().add_child_3d("far");
  far.set_local_position(Vec3(0, 0, 10));
  far.add<BoxCollider>();
  far.tag = "wall";
  Object& near = scene.root().add_child_3d("near");
  near.set_local_position(Vec3(0, 0, 2));
  near.add<SphereCollider>().radius = 0.5f;
  near.tag = "map";
  Ray r{Vec3(0, 0, -10), Vec3(0, 0, 1)};
  auto hit = raycast(scene, r);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object, &near);
  EXPECT_EQ(hit->tag, "map");
  // The sphere's front is at z 2 - 0.5 = 1.5, which is 11.5 from the ray's start at z -10.
  EXPECT_NEAR(hit->distance, 11.5f, 1e-4f);
  expect_vec(hit->point, Vec3(0, 0, 1.5f));

  near.set_active(false);
  hit = raycast(scene, r);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object, &far);
  // The box is one unit deep by default, so its front is at z 9.5, 19.5 from the start.
  EXPECT_NEAR(hit->distance, 19.5f, 1e-4f);
  EXPECT_FALSE(raycast(scene, r, 19.0f));  // beyond the reach
  // The object stays active here; switching off the collider alone must be enough to hide it from
  // rays.
  far.get<BoxCollider>()->set_enabled(false);
  EXPECT_FALSE(raycast(scene, r));
}

TEST_F(SpaceFixture, BoxColliderTurnsAndScalesWithItsObject) {
  Object& b = scene.root().add_child_3d("b");
  auto& box = b.add<BoxCollider>();
  box.size = Vec3(2, 2, 2);
  b.set_local_scale(Vec3(1, 1, 3));  // 6 deep
  Ray r{Vec3(0, 0, -10), Vec3(0, 0, 1)};
  auto t = box.intersect(r);
  ASSERT_TRUE(t);
  // A depth of 2 scaled by 3 puts the front face at z -3, 7 units from z -10.
  EXPECT_NEAR(*t, 7.0f, 1e-4f);
  // turned a quarter about y: the deep side now lies across, the ray meets the 2-wide face
  b.set_local_euler(Vec3(0, 90, 0));
  t = box.intersect(r);
  ASSERT_TRUE(t);
  // After the turn the face towards the ray is 1 unit from the centre, at z -1, so the distance
  // grows to 9.
  EXPECT_NEAR(*t, 9.0f, 1e-3f);
  // and the 6-deep side now spans x from -3 to 3
  EXPECT_TRUE(box.intersect(Ray{Vec3(2.5f, 0, -10), Vec3(0, 0, 1)}));
  EXPECT_FALSE(box.intersect(Ray{Vec3(3.5f, 0, -10), Vec3(0, 0, 1)}));
  b.set_local_euler(Vec3(0, 0, 0));
  // Without the turn the box reaches only x 1, so the ray at 2.5 that hit before now passes beside
  // it.
  EXPECT_FALSE(box.intersect(Ray{Vec3(2.5f, 0, -10), Vec3(0, 0, 1)}));
  Ray away{Vec3(0, 0, -10), Vec3(0, 0, -1)};
  // The box lies behind the ray's start; a hit at a negative distance does not count.
  EXPECT_FALSE(box.intersect(away));
}

TEST_F(SpaceFixture, SphereColliderMissesBesideAndHitsFromInside) {
  Object& s = scene.root().add_child_3d("s");
  auto& sp = s.add<SphereCollider>();
  sp.radius = 1;
  // The offset is local, so the object's scale moves the centre as well as growing the radius.
  sp.centre = Vec3(0, 2, 0);
  s.set_local_scale(Vec3(2));
  // centre at y 4 (scaled), radius 2
  EXPECT_FALSE(sp.intersect(Ray{Vec3(0, 0, -10), Vec3(0, 0, 1)}));
  auto t = sp.intersect(Ray{Vec3(0, 4, -10), Vec3(0, 0, 1)});
  ASSERT_TRUE(t);
  // The front of the sphere is at z -2, 8 units from z -10.
  EXPECT_NEAR(*t, 8.0f, 1e-4f);
  t = sp.intersect(Ray{Vec3(0, 4, 0), Vec3(0, 0, 1)});
  ASSERT_TRUE(t);
  // A ray that starts inside the sphere hits at once, at distance 0 and not at the far side 2
  // units on.
  EXPECT_EQ(*t, 0.0f);
}

// ---- meshes ----

struct MeshCase {
  const char* name;
  std::shared_ptr<Mesh> mesh;
  // A point inside the solid, not always the middle of its height: the cone narrows upwards, so
  // its point lies low. The facing test measures outward from here.
  Vec3 centre;
};

TEST(MeshGenerators, ClosedMeshesFaceOutwardAndIndexTheirVertices) {
  const MeshCase cases[] = {
      {"box", make_box(Vec3(2, 3, 4)), Vec3(0)},
      {"sphere", make_sphere(1.5f, 8, 12), Vec3(0)},
      {"cylinder", make_cylinder(1, 1, 2, 12), Vec3(0, 1, 0)},
      {"cone", make_cylinder(1, 0, 2, 12), Vec3(0, 0.5f, 0)},
      {"frustum", make_cylinder(2, 1, 3, 10), Vec3(0, 1.2f, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Mesh& m = *c.mesh;
    ASSERT_EQ(m.indices.size() % 3, 0u);
    ASSERT_GT(m.triangle_count(), 0u);
    EXPECT_EQ(m.normals.size(), m.positions.size());
    size_t outward = 0;
    for (size_t i = 0; i < m.indices.size(); i += 3) {
      // These stop the test before the indices are used to read positions below.
      ASSERT_LT(m.indices[i], m.positions.size());
      ASSERT_LT(m.indices[i + 1], m.positions.size());
      ASSERT_LT(m.indices[i + 2], m.positions.size());
      Vec3 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]],
           d = m.positions[m.indices[i + 2]];
      // The cross product follows the winding order of the three corners, so this checks the order
      // that culling depends on and not the stored normals.
      Vec3 n = glm::cross(b - a, d - a);
      // Triangles with no area, as can arise where corners meet at a pole or tip, have no facing
      // and are passed over.
      if (glm::length(n) < 1e-9f) continue;
      // For a convex solid, an outward triangle's normal points the same way as the line from an
      // inside point to the triangle's middle, so the dot product is positive.
      if (glm::dot(n, (a + b + d) / 3.0f - c.centre) > 0)
        ++outward;
      else
        ADD_FAILURE() << "triangle " << i / 3 << " faces inward";
    }
    // Fails if every triangle was skipped as having no area, which would otherwise pass unnoticed.
    EXPECT_GT(outward, 0u);
  }
}

TEST(MeshGenerators, BoxAndPlaneHaveTheirSizeAndFacing) {
  auto box = make_box(Vec3(2, 4, 6));
  // The bounds start inside out so that the first position replaces both.
  Vec3 lo(1e9f), hi(-1e9f);
  for (Vec3 p : box->positions) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  expect_vec(lo, Vec3(-1, -2, -3));
  expect_vec(hi, Vec3(1, 2, 3));
  // Six faces of two triangles.
  EXPECT_EQ(box->triangle_count(), 12u);

  auto plane = make_plane(Vec2(4, 2), 2, 1);
  // Two cells by one, with two triangles in each.
  EXPECT_EQ(plane->triangle_count(), 4u);
  ASSERT_EQ(plane->uvs.size(), plane->positions.size());
  for (size_t i = 0; i < plane->indices.size(); i += 3) {
    Vec3 a = plane->positions[plane->indices[i]], b = plane->positions[plane->indices[i + 1]],
         c = plane->positions[plane->indices[i + 2]];
    EXPECT_LT(glm::cross(b - a, c - a).z, 0) << "faces -z, towards a camera looking along +z";
  }
  auto torus = make_torus(2, 0.5f, 12, 6);
  EXPECT_EQ(torus->triangle_count(), 12u * 6u * 2u);
}

// ---- drawing ----

struct DrawFixture : SpaceFixture {
  DrawList dl;
  // Adds an object with a mesh to the root and returns its renderer, so a test can change it
  // between draws. The mesh may be shared; the renderer holds its own shared pointer.
  MeshRenderer& add_mesh(const char* name, std::shared_ptr<Mesh> m, Vec3 at, Color c) {
    Object& o = scene.root().add_child_3d(name);
    o.set_local_position(at);
    auto& r = o.add<MeshRenderer>();
    r.mesh = std::move(m);
    r.color = c;
    // Unlit, so the vertices carry the given colour unchanged and tests can find a mesh by it.
    // Tests of lighting switch it back on.
    r.lit = false;
    return r;
  }
};

TEST_F(DrawFixture, BackFacesAreCulledAndDoubleSidedMeshesKeepThem) {
  auto& r = add_mesh("box", make_box(Vec3(2)), Vec3(0), Color{1, 0, 0, 1});
  draw_world(scene, dl);
  EXPECT_EQ(dl.vertices().size(), 6u) << "only the face towards the camera: two triangles";
  // Emptied so that the next count belongs to the second draw alone: 12 triangles of three
  // unshared vertices make 36.
  dl.clear();
  r.double_sided = true;
  draw_world(scene, dl);
  EXPECT_EQ(dl.vertices().size(), 36u);
}

TEST_F(DrawFixture, NothingBehindTheCameraOrHiddenIsDrawn) {
  // z -20 is ten units behind the eye.
  auto& r = add_mesh("box", make_box(Vec3(1)), Vec3(0, 0, -20), Color{1, 1, 1, 1});
  draw_world(scene, dl);
  EXPECT_TRUE(dl.vertices().empty());
  r.object().set_local_position(Vec3(0));
  r.color.a = 0;
  draw_world(scene, dl);
  EXPECT_TRUE(dl.vertices().empty());
  r.color.a = 1;
  r.object().set_active(false);
  draw_world(scene, dl);
  EXPECT_TRUE(dl.vertices().empty());
  // With the object back in view, opaque and active, the same mesh draws; this shows the empty
  // lists above came from the three causes and not from a scene that draws nothing.
  r.object().set_active(true);
  draw_world(scene, dl);
  EXPECT_FALSE(dl.vertices().empty());
}

TEST_F(DrawFixture, FarTrianglesComeFirstWhateverTheSceneOrder) {
  // The near quad is added first, so plain scene order would put green in front of red in the
  // list.
  add_mesh("near", make_plane(Vec2(2, 2)), Vec3(0, 0, 0), Color{0, 1, 0, 1});
  add_mesh("far", make_plane(Vec2(2, 2)), Vec3(0, 0, 5), Color{1, 0, 0, 1});
  draw_world(scene, dl);
  ASSERT_EQ(dl.vertices().size(), 12u);
  EXPECT_EQ(dl.vertices().front().rgba, rgba(255, 0, 0, 255));
  EXPECT_EQ(dl.vertices().back().rgba, rgba(0, 255, 0, 255));
}

TEST_F(DrawFixture, ProjectionPlacesTheMeshOnTheCanvas) {
  cam->fov = 90;  // at distance 10 the canvas spans 20 units vertically
  add_mesh("quad", make_plane(Vec2(2, 2)), Vec3(0, 0, 0), Color{1, 1, 1, 1});
  draw_world(scene, dl);
  float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
  for (const Vertex& v : dl.vertices()) {
    x0 = std::min(x0, v.x);
    x1 = std::max(x1, v.x);
    y0 = std::min(y0, v.y);
    y1 = std::max(y1, v.y);
  }
  // At distance 10 half the height is 10 * tan(45°) = 10 units, so 1080 px cover 20 units, 54 px
  // for each. A quad 2 units wide is 108 px, and the equal width shows that the aspect ratio does
  // not stretch it.
  EXPECT_NEAR(y1 - y0, 108.0f, 0.01f);
  EXPECT_NEAR(x1 - x0, 108.0f, 0.01f);
  EXPECT_NEAR((x0 + x1) / 2, 960.0f, 0.01f);
  EXPECT_NEAR((y0 + y1) / 2, 540.0f, 0.01f);
}

// The 3D picture is kept while nothing it is made from changed; any change shows at once.
TEST_F(DrawFixture, AKeptPictureGivesWayToEveryChange) {
  Object& parent = scene.root().add_child_3d("parent");
  auto& r = add_mesh("box", make_box(Vec3(2)), Vec3(0), Color{1, 0, 0, 1});
  r.object().set_parent(&parent);
  Object& lo = scene.root().add_child_3d("line");
  auto& l = lo.add<LineRenderer>();
  l.points[0] = Vec3(-1, 2, 0);
  l.points[1] = Vec3(1, 2, 0);
  // Returns a copy of the vertices, because the next call clears the list they came from.
  auto frame = [&] {
    dl.clear();
    draw_world(scene, dl);
    return std::vector<Vertex>(dl.vertices().begin(), dl.vertices().end());
  };
  auto same = [](const std::vector<Vertex>& a, const std::vector<Vertex>& b) {
    // Compares bytes and not values, so even the last bit of a position must match. The sizes are
    // compared first so that memcmp stays inside both arrays.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Vertex)) == 0;
  };
  const std::vector<Vertex> still = frame();
  ASSERT_FALSE(still.empty());
  EXPECT_TRUE(same(frame(), still)) << "drawn again from the kept triangles";
  Object& eye = cam->object();
  struct Change {
    const char* what;
    std::function<void(bool)> apply;  // true: change, false: put back
  };
  const Change changes[] = {
      {"camera turned",
       [&](bool on) { eye.set_local_rotation(on ? glm::angleAxis(0.1f, Vec3(0, 1, 0)) : Quat(1, 0, 0, 0)); }},
      {"camera moved",
       [&](bool on) { eye.set_local_position(eye.local_position() + Vec3(on ? 0.5f : -0.5f, 0, 0)); }},
      {"field of view", [&](bool on) { cam->fov += on ? 5.0f : -5.0f; }},
      {"parent moved", [&](bool on) { parent.set_local_position(Vec3(on ? 0.3f : 0.0f, 0, 0)); }},
      {"material colour", [&](bool on) { r.color.g = on ? 0.5f : 0.0f; }},
      {"double sided", [&](bool on) { r.double_sided = on; }},
      {"mesh replaced", [&](bool on) { r.mesh = on ? make_box(Vec3(1)) : make_box(Vec3(2)); }},
      {"line end", [&](bool on) { l.points[1].y = on ? 3.0f : 2.0f; }},
      {"line width", [&](bool on) { l.width = on ? 6.0f : 4.0f; }},
      {"mesh hidden", [&](bool on) { r.object().set_active(!on); }},
  };
  // Each change is undone before the next, so one reference frame serves them all. Undoing must be
  // exact for the byte comparison: the camera's x goes 0, 0.5, 0 with no rounding left over.
  for (const Change& c : changes) {
    c.apply(true);
    EXPECT_FALSE(same(frame(), still)) << c.what;
    c.apply(false);
    EXPECT_TRUE(same(frame(), still)) << c.what << " put back";
  }
}

TEST_F(DrawFixture, LightingDarkensFacesTurnedFromTheLight) {
  auto& r = add_mesh("quad", make_plane(Vec2(2, 2)), Vec3(0), Color{1, 1, 1, 1});
  r.lit = true;
  draw_world(scene, dl);
  ASSERT_FALSE(dl.vertices().empty());
  uint32_t lit = dl.vertices()[0].rgba;
  // The red value must fall below full white without reaching black, and lighting must leave alpha
  // alone.
  EXPECT_LT(rgba_r(lit), 255);
  EXPECT_GT(rgba_r(lit), 0);
  EXPECT_EQ(rgba_a(lit), 255);
}

TEST_F(DrawFixture, AMeshWhosePictureHasNotComeIsDarkNotWhite) {
  auto& r = add_mesh("ground", make_plane(Vec2(2, 2)), Vec3(0), Color{1, 1, 1, 0.5f});
  r.texture = "map";  // no assets here: the picture never comes
  draw_world(scene, dl);
  ASSERT_FALSE(dl.vertices().empty());
  uint32_t c = dl.vertices()[0].rgba;
  EXPECT_LT(rgba_r(c), 20);
  EXPECT_LT(rgba_b(c), 60);
  EXPECT_GT(rgba_b(c), rgba_r(c)) << "navy";
  // An alpha of 0.5 is 127.5 out of 255, rounded up to 128.
  EXPECT_EQ(rgba_a(c), 128) << "the mesh's own alpha";
  // The waiting mesh is drawn as plain colour, with no texture bound to its command.
  EXPECT_EQ(dl.commands().back().texture, nullptr);
}

TEST_F(DrawFixture, LinesDrawUnlessDisabledAndMaterialColourTweens) {
  Object& o = scene.root().add_child_3d("line");
  auto& l = o.add<LineRenderer>();
  l.points[0] = Vec3(-1, 0, 0);
  l.points[1] = Vec3(1, 0, 0);
  draw_world(scene, dl);
  EXPECT_FALSE(dl.vertices().empty());
  dl.clear();
  // Only the component is switched off; its object stays active.
  l.set_enabled(false);
  draw_world(scene, dl);
  EXPECT_TRUE(dl.vertices().empty());

  auto& r = add_mesh("m", make_box(Vec3(1)), Vec3(0), Color{1, 1, 1, 1});
  scene.load();
  tween_material_color(r, Color{0, 0, 1, 0.5f}, 1.0f);
  // 61 steps of 1/60 s are about 1.017 s, past the one second duration. The exact comparison after
  // it means the tween must end on the target itself and not merely near it.
  for (int i = 0; i < 61; ++i) scene.step(1 / 60.0f);
  EXPECT_EQ(r.color, (Color{0, 0, 1, 0.5f}));
  tween_material_alpha(r, 0.0f, 0.0f);
  EXPECT_EQ(r.color.a, 0.0f);
}

}  // namespace

namespace {

TEST_F(DrawFixture, LowerLayersComeFirstEvenWhenNearer) {
  auto& floor = add_mesh("floor", make_plane(Vec2(2, 2)), Vec3(0, 0, 0), Color{0, 1, 0, 1});
  // The other quad keeps the default layer. By depth alone it would come first, being five units
  // further away, so green in front shows that the layer is weighed before the distance.
  floor.layer = -1;
  add_mesh("far", make_plane(Vec2(2, 2)), Vec3(0, 0, 5), Color{1, 0, 0, 1});
  draw_world(scene, dl);
  ASSERT_EQ(dl.vertices().size(), 12u);
  EXPECT_EQ(dl.vertices().front().rgba, rgba(0, 255, 0, 255));
  EXPECT_EQ(dl.vertices().back().rgba, rgba(255, 0, 0, 255));
}

}  // namespace

namespace {

TEST_F(DrawFixture, TheWorldLiesUnderTheUIInAFrame) {
  add_mesh("quad", make_plane(Vec2(2, 2)), Vec3(0), Color{1, 0, 0, 1});
  Object& panel = scene.canvas().add_child("panel");
  panel.stretch();
  panel.add<Image>().color = Color{0, 1, 0, 1};
  scene.load();
  scene.step(1 / 60.0f);
  build_draw_list(scene, dl);
  const auto& v = dl.vertices();
  // Finds the first vertex of a colour, or -1 when there is none. The two colours differ, so they
  // tell mesh and panel apart in the shared list.
  auto first = [&](uint32_t c) {
    for (size_t i = 0; i < v.size(); ++i)
      if (v[i].rgba == c) return static_cast<long>(i);
    return -1L;
  };
  long world = first(rgba(255, 0, 0, 255)), ui = first(rgba(0, 255, 0, 255));
  // A missing mesh would give -1, which is less than any UI position, so the order check below
  // would pass without it.
  ASSERT_GE(world, 0) << "the mesh is drawn through the main camera";
  ASSERT_GE(ui, 0);
  EXPECT_LT(world, ui) << "the UI covers the 3D view";
}

}  // namespace

namespace {

// Painter's order with layers on both sides of zero and ties: layer, then far first, then the
// scene's order.
TEST_F(DrawFixture, LayersThenDepthThenSceneOrder) {
  struct Quad {
    int layer;
    float z;
  };
  // Three pairs are full ties: 0 and 7, 1 and 3, 2 and 5. The expected order is 1, 3, 6, 2, 5, 4,
  // 0, 7: in layer 2, quad 4 at z 3 comes before the two at z 0.
  const Quad quads[] = {{2, 0}, {-3, 1}, {0, 4}, {-3, 1}, {2, 3}, {0, 4}, {-1, -2}, {2, 0}};
  const int n = static_cast<int>(std::size(quads));
  for (int i = 0; i < n; ++i) {
    // the red channel names the quad
    auto& r = add_mesh("q", make_plane(Vec2(2, 2)), Vec3(0, 0, quads[i].z), Color{i / 255.0f, 0, 0, 1});
    r.layer = quads[i].layer;
  }
  draw_world(scene, dl);
  // Two triangles for each quad, so the quad in place i owns vertices i * 6 to i * 6 + 5.
  ASSERT_EQ(dl.vertices().size(), size_t(n) * 6);
  std::vector<int> want(n);
  for (int i = 0; i < n; ++i) want[i] = i;
  // The stable sort leaves tied quads in the order they were added, which is the rule draw_world
  // has to match.
  std::stable_sort(want.begin(), want.end(), [&](int a, int b) {
    if (quads[a].layer != quads[b].layer) return quads[a].layer < quads[b].layer;
    return quads[a].z > quads[b].z;
  });
  for (int i = 0; i < n; ++i)
    for (int v = 0; v < 6; ++v) EXPECT_EQ(rgba_r(dl.vertices()[i * 6 + v].rgba), want[i]) << "place " << i;
}

// A mesh that stays still beside one that moves keeps its triangles from the last frame; what it
// draws is what a scene drawn afresh draws, through every change that concerns it.
TEST_F(DrawFixture, AStillMeshBesideAMovingOneDrawsAsIfDrawnAfresh) {
  // One scene with its camera and two meshes, so that the same change can be applied to two
  // separate scenes.
  struct Stage {
    Scene& scene;
    Camera* cam;
    MeshRenderer *turning = nullptr, *still = nullptr;
  };
  // Both scenes must be built the same way, in the same order, or their vertices could not match
  // byte for byte. The turning sphere goes on the left at x -1.5, the still one on the right at
  // 1.5.
  auto build = [](Scene& s, Camera* c) {
    Stage st{s, c};
    for (int k = 0; k < 2; ++k) {
      Object& o = s.root().add_child_3d(k ? "still" : "turning");
      o.set_local_position(Vec3(k ? 1.5f : -1.5f, 0, 0));
      auto& r = o.add<MeshRenderer>();
      r.mesh = make_sphere(1, 8, 12);
      r.color = Color{0.4f, 0.6f, 0.9f, 1};
      (k ? st.still : st.turning) = &r;
    }
    return st;
  };
  Stage a = build(scene, cam);
  Scene other{Services{}};
  Camera* other_cam = &ensure_main_camera(other);
  other_cam->object().set_local_position(Vec3(0, 0, -10));
  Stage b = build(other, other_cam);
  // Uses a new list for each call, so nothing carries over between draws through the list itself.
  auto drawn = [&](Stage& s) {
    DrawList list;
    draw_world(s.scene, list);
    return std::vector<Vertex>(list.vertices().begin(), list.vertices().end());
  };
  auto same = [](const std::vector<Vertex>& x, const std::vector<Vertex>& y) {
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(Vertex)) == 0;
  };
  struct Change {
    const char* what;
    std::function<void(Stage&)> apply;
  };
  // Unlike the kept picture test, these are not put back: they add up from one round to the next.
  // The order matters, as the last entry shows again what the one before it hid.
  const Change changes[] = {
      {"only the other turned", [](Stage&) {}},
      {"camera moved", [](Stage& s) { s.cam->object().set_local_position(Vec3(0.4f, 0.2f, -9)); }},
      {"camera turned",
       [](Stage& s) { s.cam->object().set_local_rotation(glm::angleAxis(0.05f, Vec3(0, 1, 0))); }},
      {"field of view", [](Stage& s) { s.cam->fov = 50; }},
      {"still one's colour", [](Stage& s) { s.still->color.r = 0.1f; }},
      {"still one lit no more", [](Stage& s) { s.still->lit = false; }},
      {"still one on another layer", [](Stage& s) { s.still->layer = 1; }},
      {"still one moved", [](Stage& s) { s.still->object().set_local_position(Vec3(2, 0.5f, 1)); }},
      {"still one's mesh replaced", [](Stage& s) { s.still->mesh = make_box(Vec3(1.2f)); }},
      {"still one hidden", [](Stage& s) { s.still->object().set_active(false); }},
      {"still one shown again", [](Stage& s) { s.still->object().set_active(true); }},
  };
  float angle = 0;
  for (const Change& c : changes) {
    drawn(a);  // a's triangles are those of the last frame now
    // The angle grows each round (0.3, 0.6, 0.9), so the left sphere differs from the last frame
    // and the whole picture cannot simply be reused.
    angle += 0.3f;
    for (Stage* s : {&a, &b}) {
      s->turning->object().set_local_rotation(glm::angleAxis(angle, Vec3(0, 1, 0)));
      c.apply(*s);
    }
    std::vector<Vertex> kept = drawn(a);   // a's still mesh may come from the last frame
    std::vector<Vertex> fresh = drawn(b);  // b's was last drawn as b (another scene): made anew
    // Two empty frames would compare equal. Even in the round that hides the still mesh, the
    // turning one is there to draw.
    ASSERT_FALSE(kept.empty()) << c.what;
    EXPECT_TRUE(same(kept, fresh)) << c.what;
  }
}

}  // namespace
