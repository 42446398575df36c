/*
 * Tests the moving, spinning and slider-label components by stepping a small scene and reading the
 * objects back. A test adds its components before the scene loads, then the motion tests run 60
 * frames for one second, so the expected numbers follow from speed times time.
 */
#include <gtest/gtest.h>

#include "devices/props.hpp"
#include "shell/hud_kit.hpp"
#include "support/small_scene.hpp"

using namespace qz;
using namespace qz::test;

namespace {

struct PropsFixture : ::testing::Test {
  SmallScene d{{.camera = true}};
};

TEST_F(PropsFixture, MoveObjRisesAlongItsOwnAxisAndRestartsWhenShown) {
  Object& holder = d.s().root().add_child_3d("holder");
  // Hidden while the scene loads, so both movers first come alive at the set_active(true) below.
  holder.set_active(false);
  Object& o = holder.add_child_3d("o");
  o.set_local_position(Vec3(1, 2, 3));
  auto& mv = o.add<Drift>();
  mv.moveType = MoveType::y;
  mv.speed = 2;
  Object& turned = holder.add_child_3d("turned");
  turned.set_local_euler(Vec3(0, 0, 90));  // its up axis points to -x
  auto& mv2 = turned.add<Drift>();
  mv2.moveType = MoveType::y;
  mv2.speed = 2;
  mv2.reStart = false;
  d.s().load();
  holder.set_active(true);
  d.frames(60);
  // One second at speed 2 lifts y from 2 to 4.
  EXPECT_NEAR(o.position().y, 4.0f, 1e-4f);
  EXPECT_NEAR(o.position().x, 1.0f, 1e-4f);
  EXPECT_NEAR(turned.position().x, -2.0f, 1e-4f);
  EXPECT_NEAR(turned.position().y, 0.0f, 1e-4f);
  holder.set_active(false);
  holder.set_active(true);
  // No frame runs after the holder is shown, so the reset has to happen in the showing itself.
  EXPECT_NEAR(o.position().y, 2.0f, 1e-5f) << "back at its starting place";
  EXPECT_NEAR(turned.position().x, -2.0f, 1e-4f) << "reStart off: it carries on";
}

TEST_F(PropsFixture, RotObjTurnsAQuarterASecond) {
  Object& o = d.s().root().add_child_3d("o");
  auto& r = o.add<Spin>();
  r.speed = 90;
  r.rotType = RotType::z;
  Object& y = d.s().root().add_child_3d("y");
  auto& ry = y.add<Spin>();
  ry.speed = -45;
  ry.rotType = RotType::y;
  d.s().load();
  d.frames(60);
  EXPECT_NEAR(o.euler().z, 90.0f, 1e-2f);
  // Minus 45 degrees reads back as 315, being 360 - 45.
  EXPECT_NEAR(y.euler().y, 315.0f, 1e-2f);
}

TEST_F(PropsFixture, SlderTextShowsTheValueTimesAHundred) {
  Object& panel = d.s().canvas().add_child("panel");
  Slider& s = hud::slider(panel, "s", Vec2(0, 0), Vec2(300, 30), 0, 1, 1);
  Object& label = s.object().add_child("label");
  auto& t = label.add<Text>();
  auto& st = s.object().add<SliderValueText>();
  d.s().load();
  d.frames();
  // The component finds its label by itself; nothing here assigns it.
  EXPECT_EQ(st.text_value, &t);
  EXPECT_EQ(t.text, "100");
  struct Case {
    float v;
    const char* text;
  } cases[] = {{0, "0"}, {0.5f, "50"}, {0.333f, "33.3"}, {0.25f, "25"}};
  for (const Case& c : cases) {
    s.set_value(c.v);
    d.frames();
    EXPECT_EQ(t.text, c.text) << c.v;
  }
}

}  // namespace
