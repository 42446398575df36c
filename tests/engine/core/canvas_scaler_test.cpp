// The canvas keeps 1080 units of height and widens to a screen wider than 16:9; a narrower one
// letterboxes it. Edge-anchored rects follow their edge, centred ones keep their place.
#include <gtest/gtest.h>

#include "engine/core/scene.hpp"

namespace qz {
namespace {

struct Size {
  int w, h;
  float canvas_w;  // expected canvas width
  Vec2 bottom_left_px;  // where canvas (0, 0) lands on screen
  float scale;          // screen pixels per canvas unit
};

TEST(CanvasScaler, WidthFollowsTheScreenAspect) {
  const Size sizes[] = {
      {1920, 1080, 1920, {0, 0}, 1.0f},       // the reference: exactly as before
      {1280, 720, 1920, {0, 0}, 2.0f / 3.0f}, // 16:9, smaller
      {2340, 1080, 2340, {0, 0}, 1.0f},       // 19.5:9
      {2560, 1080, 2560, {0, 0}, 1.0f},       // 21:9
      {1170, 540, 2340, {0, 0}, 0.5f},
      {1440, 1080, 1920, {0, 135}, 0.75f},    // 4:3 letterboxes, bars above and below
      {1080, 1080, 1920, {0, 236.25f}, 0.5625f},
  };
  for (const Size& s : sizes) {
    Scene scene{Services{}};
    scene.set_screen_size(s.w, s.h);
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
    EXPECT_FLOAT_EQ(scene.canvas_size().x, s.canvas_w);
    EXPECT_FLOAT_EQ(scene.canvas_size().y, 1080.0f);
    EXPECT_FLOAT_EQ(scene.canvas().size().x, s.canvas_w);
    Vec2 o = scene.canvas_to_screen(Vec2(0, 0));
    EXPECT_NEAR(o.x, s.bottom_left_px.x, 1e-3);
    EXPECT_NEAR(o.y, s.bottom_left_px.y, 1e-3);
    Vec2 top_right = scene.canvas_to_screen(scene.canvas_size());
    EXPECT_NEAR(top_right.x - o.x, s.canvas_w * s.scale, 1e-2);
    // the mapping goes both ways
    Vec2 back = scene.screen_to_canvas(Vec2(123, 456));
    Vec2 again = scene.canvas_to_screen(back);
    EXPECT_NEAR(again.x, 123, 1e-3);
    EXPECT_NEAR(again.y, 456, 1e-3);
  }
}

TEST(CanvasScaler, AnchorsDecideWhatAWiderCanvasMoves) {
  Scene scene{Services{}};
  Object& screen = scene.canvas().add_child("Screen");
  screen.stretch();
  Object& left = screen.add_child("left");  // 20 units in from the left edge
  left.set_anchors(Vec2(0, 0.5f), Vec2(0, 0.5f));
  left.set_pivot(Vec2(0, 0.5f));
  left.rect().size_delta = Vec2(100, 50);
  left.set_anchored_position(Vec2(20, 0));
  Object& right = screen.add_child("right");  // 20 units in from the right edge
  right.set_anchors(Vec2(1, 1), Vec2(1, 1));
  right.set_pivot(Vec2(1, 1));
  right.rect().size_delta = Vec2(100, 50);
  right.set_anchored_position(Vec2(-20, -20));
  Object& centred = screen.add_child("centred");
  centred.rect().size_delta = Vec2(300, 100);
  centred.set_anchored_position(Vec2(-400, 0));
  Object& ground = screen.add_child("ground");
  ground.stretch();

  struct Expect {
    int w;
    float left_x, right_x, centred_x, ground_w;
  } cases[] = {{1920, 20, 1900, 560, 1920}, {2340, 20, 2320, 770, 2340}, {2560, 20, 2540, 880, 2560}};
  for (const Expect& e : cases) {
    scene.set_screen_size(e.w, 1080);
    SCOPED_TRACE(e.w);
    Vec3 c[4];
    left.world_corners(c);
    EXPECT_FLOAT_EQ(std::min(c[0].x, c[2].x), e.left_x);
    right.world_corners(c);
    EXPECT_FLOAT_EQ(std::max(c[0].x, c[2].x), e.right_x);
    EXPECT_FLOAT_EQ(centred.position().x, e.centred_x);  // 400 left of the middle, at any width
    EXPECT_FLOAT_EQ(ground.size().x, e.ground_w);
    EXPECT_FLOAT_EQ(ground.size().y, 1080);
  }
}

}  // namespace
}  // namespace qz
