#include <gtest/gtest.h>

#include <cmath>

#include "app/overlap_check.hpp"
#include "devices/navigation_map.hpp"
#include "devices/views.hpp"
#include "engine/core/audio_source.hpp"
#include "engine/ui/widgets.hpp"
#include "support/small_scene.hpp"

using namespace qz;
using namespace qz::test;

namespace {

struct MapFixture : ::testing::Test {
  SmallScene d{{.camera = true}};
  NavigationMap* m = nullptr;
  Object* bj = nullptr;
  Object* sh = nullptr;

  void SetUp() override {
    d.open("daohang", "MapWorld", [](Object& s, Object& w) { build_map(s, w); });
    m = d.screen->get<NavigationMap>();
    bj = d.world->find("Targets/北京");
    sh = d.world->find("Targets/上海");
    ASSERT_NE(bj, nullptr);
    ASSERT_NE(sh, nullptr);
    d.screen->get<AudioSource>()->clip = test_clip("map_voice", 2.0f);
    d.show();
    d.frames();
  }
  Vec2 screen_of(const Object& o) {
    auto p = d.cam->world_to_screen(o.position(), d.scene->canvas_size());
    EXPECT_TRUE(p);
    return p ? d.scene->canvas_to_screen(*p) : Vec2(-1);
  }
  // Two fingers about a point, from d0 to d1 pixels apart over `frames` frames.
  void pinch(float d0, float d1, int frames) {
    Vec2 c(700, 500);
    d.pointer(PointerEvent::Kind::Down, c - Vec2(d0 / 2, 0), 0);
    d.pointer(PointerEvent::Kind::Down, c + Vec2(d0 / 2, 0), 1);
    d.frames();
    for (int i = 1; i <= frames; ++i) {
      float k = d0 + (d1 - d0) * i / frames;
      d.pointer(PointerEvent::Kind::Move, c - Vec2(k / 2, 0), 0);
      d.pointer(PointerEvent::Kind::Move, c + Vec2(k / 2, 0), 1);
      d.frames();
    }
    d.pointer(PointerEvent::Kind::Up, c - Vec2(d1 / 2, 0), 0);
    d.pointer(PointerEvent::Kind::Up, c + Vec2(d1 / 2, 0), 1);
    d.frames();
  }
  void drag(Vec2 by, int frames = 10) {
    Vec2 at(300, 300);
    d.pointer(PointerEvent::Kind::Down, at);
    d.frames();
    for (int i = 1; i <= frames; ++i) {
      d.pointer(PointerEvent::Kind::Move, at + by * (static_cast<float>(i) / frames));
      d.frames();
    }
    d.pointer(PointerEvent::Kind::Up, at + by);
    d.frames();
  }
  // Whether the camera's view, at the canvas's shape, lands on the map picture inside its frame.
  ::testing::AssertionResult view_on_map() {
    Vec3 p = d.cam->object().position();
    Vec2 canvas = d.scene->canvas_size();
    float hh = std::tan(glm::radians(d.cam->fov * 0.5f)) * std::fabs(m->mapZ - p.z);
    float hw = hh * canvas.x / canvas.y;
    const float e = 1e-3f;
    if (p.x - hw >= m->mapMin.x - e && p.x + hw <= m->mapMax.x + e && p.y - hh >= m->mapMin.y - e &&
        p.y + hh <= m->mapMax.y + e)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "view x " << p.x - hw << ".." << p.x + hw << " y " << p.y - hh
                                         << ".." << p.y + hh << " at fov " << d.cam->fov << ", map x "
                                         << m->mapMin.x << ".." << m->mapMax.x << " y " << m->mapMin.y << ".."
                                         << m->mapMax.y;
  }
  void tap(const Object& o, int frames = 1) { d.press(screen_of(o), frames); }
  void click(const char* path) { d.screen->find(path)->get<Button>()->click(); }
};

TEST(MapRoute, DistanceAndTimeUseTwoDecimalPatterns) {
  struct Case {
    float units;
    const char* text;
  } cases[] = {{1.0f, "距离 : 446.00Km\n预计用时 : 1.59h"},
               {0.5f, "距离 : 223.00Km\n预计用时 : .80h"},
               {0.001f, "距离 : .45Km\n预计用时 : .00h"},
               {0.0f, "距离 : .00Km\n预计用时 : .00h"}};
  for (const Case& c : cases) EXPECT_EQ(route_text(c.units), c.text) << c.units;
}

TEST_F(MapFixture, CreationLabelsAndMapFade) {
  EXPECT_EQ(m->text_btnTarget->text, "未选择");
  EXPECT_EQ(m->text_btn_End->text, "未选择");
  EXPECT_EQ(m->text_pos->text, "未选择");
  EXPECT_EQ(m->text_dis->text, "距离：\n用时：");
  ASSERT_NE(m->mapMat, nullptr);
  EXPECT_LT(m->mapMat->color.a, 0.1f);
  d.run(1.0f);
  EXPECT_EQ(m->mapMat->color.a, 1.0f);
  d.hide();
  EXPECT_EQ(m->mapMat->color.a, 0.0f);
  EXPECT_FALSE(m->_lineRenderer->enabled());
}

TEST_F(MapFixture, APressOfPointTwoSecondsIsATapLongerIsNot) {
  tap(*bj, 13);  // 0.2167 s
  EXPECT_EQ(m->startPos, nullptr);
  tap(*bj, 12);  // 0.2 s
  EXPECT_EQ(m->startPos, bj);
  d.run(2.0f);
  EXPECT_EQ(m->text_btnTarget->text, "北京地下城");
  EXPECT_TRUE(m->startPosObj->active_self());
  EXPECT_NEAR(glm::distance(m->startPosObj->position(), bj->position() + Vec3(0, 0, -0.1f)), 0, 1e-4f);
  EXPECT_EQ(m->pressedTimer, 0.0f);
}

TEST_F(MapFixture, TapLimitHoldsAtExactFrameTimes) {
  // frame times that add up to the limits themselves: 4 x 0.05 s and 3 x 0.07 s
  auto press_with = [&](float dt, int frames) {
    Vec2 at = screen_of(*bj);
    d.pointer(PointerEvent::Kind::Down, at);
    for (int i = 0; i < frames; ++i) d.s().step(dt);
    d.pointer(PointerEvent::Kind::Up, at);
    d.s().step(dt);
  };
  press_with(0.07f, 3);  // 0.21 s
  EXPECT_EQ(m->startPos, nullptr);
  EXPECT_EQ(m->pressedTimer, 0.0f) << "cleared on release even without a pick";
  press_with(0.05f, 4);  // 0.2 s
  EXPECT_EQ(m->startPos, bj);
}

TEST_F(MapFixture, TargetsATinyStepApartReadPointFortyFive) {
  tap(*bj);
  click("endPos/btn");
  tap(*sh);
  d.run(5.0f);
  ASSERT_FALSE(m->isMove);
  // the end slid next to the start; a tap on open map recomputes from where they are now
  sh->set_position(bj->position() + Vec3(0.001f, 0, 0));
  d.press(Vec2(200, 200), 1);
  EXPECT_EQ(m->text_dis->text, "距离 : .45Km\n预计用时 : .00h");
  EXPECT_EQ(m->startPos, bj);
  EXPECT_EQ(m->endPos, sh);
}

TEST_F(MapFixture, TheMouseWheelZoomsWithinTheSameLimits) {
  // over an empty part of the map, away from the panels
  Vec2 at = screen_of(*bj);
  d.scene->push_pointer({PointerEvent::Kind::Move, 0, at.x, 1080.0f - at.y});
  d.frames();
  ASSERT_FALSE(d.scene->pointer_over_ui());
  float start = m->mainCam->fov;
  d.scene->push_wheel(2.0f);  // away from the user: closer
  d.frames();
  EXPECT_FLOAT_EQ(m->mainCam->fov, std::max(30.0f, start - 6.0f));
  d.scene->push_wheel(50.0f);
  d.frames();
  EXPECT_FLOAT_EQ(m->mainCam->fov, 30.0f);
  d.scene->push_wheel(-50.0f);
  d.frames();
  EXPECT_FLOAT_EQ(m->mainCam->fov, 60.0f);
  d.frames();  // a wheel step counts in its own frame only
  EXPECT_FLOAT_EQ(m->mainCam->fov, 60.0f);
}

TEST_F(MapFixture, ATapOnUIOverTheMapPicksNothing) {
  // put a target right under the destination panel
  Object* panel = d.screen->find("mapBG");
  Ray r = d.cam->screen_ray(d.centre_of(*panel), Vec2(1920, 1080));
  float t = (bj->position().z - r.origin.z) / r.direction.z;
  bj->set_position(r.origin + r.direction * t);
  ASSERT_TRUE(d.s().ui_hit(screen_of(*bj)));
  tap(*bj);
  EXPECT_EQ(m->startPos, nullptr);
}

TEST_F(MapFixture, EndBeforeStartKeepsTheLineHiddenUntilAStartIsPicked) {
  click("endPos/btn");
  EXPECT_EQ(m->pick_target, 1);
  tap(*sh);
  EXPECT_EQ(m->endPos, sh);
  EXPECT_FALSE(m->_lineRenderer->enabled());
  EXPECT_EQ(m->text_dis->text, "距离：\n用时：");
  EXPECT_FALSE(m->currentPos->active_self()) << "the travelling marker stays where it is";
  EXPECT_FALSE(m->isMove);
  d.run(2.0f);
  EXPECT_EQ(m->text_pos->text, "上海地下城");
  EXPECT_EQ(m->text_btn_End->text, "上海地下城");

  // one unit apart
  sh->set_position(bj->position() + Vec3(1, 0, 0));
  click("startPos/btn");
  tap(*bj);
  EXPECT_TRUE(m->_lineRenderer->enabled());
  EXPECT_EQ(m->text_dis->text, "距离 : 446.00Km\n预计用时 : 1.59h");
  EXPECT_TRUE(m->isMove);
  EXPECT_TRUE(m->currentPos->active_self()) << "an unplaced marker sets out from the start";
  d.run(4.4f);
  EXPECT_TRUE(m->isMove);
  tap(*sh);  // ignored while the route runs
  EXPECT_EQ(m->startPos, bj);
  d.run(0.3f);
  EXPECT_FALSE(m->isMove);
  Vec3 end = sh->position() + Vec3(0, 0, -0.1f);
  EXPECT_LT(glm::distance(m->currentPos->position(), end), 0.01f);
  EXPECT_LT(glm::distance(m->_lineRenderer->position(1), end), 0.05f);
}

TEST_F(MapFixture, MissWithBothPickedRecomputesAndRestartsTheRoute) {
  tap(*bj);
  click("endPos/btn");
  tap(*sh);
  d.run(5.0f);
  ASSERT_FALSE(m->isMove);
  m->text_dis->text = "";
  d.press(Vec2(200, 200), 1);  // open map, nothing there
  EXPECT_TRUE(m->isMove);
  EXPECT_FALSE(m->text_dis->text.empty());
}

// Zoomed in, the fixed bounds stop a pan; zoomed out, the view keeps to the map itself.
TEST_F(MapFixture, PanningStopsAtTheBounds) {
  struct Case {
    Vec2 drag;
    int axis;
    float bound;
  } cases[] = {{{-4000, 0}, 0, 6.3f}, {{4000, 0}, 0, -2.2f}, {{0, -4000}, 1, 4.3f}, {{0, 4000}, 1, -4.36f}};
  d.cam->fov = 30.0f;
  for (const Case& c : cases) {
    Vec2 at(300, 300);
    d.pointer(PointerEvent::Kind::Down, at);
    d.frames();
    for (int i = 1; i <= 20; ++i) {
      d.pointer(PointerEvent::Kind::Move, at + c.drag * (i / 20.0f));
      d.frames();
    }
    d.pointer(PointerEvent::Kind::Up, at + c.drag);
    d.frames();
    EXPECT_FLOAT_EQ(d.cam->object().position()[c.axis], c.bound) << c.drag.x << "," << c.drag.y;
    EXPECT_FLOAT_EQ(d.cam->object().position().z, m->homeCamPos.z);
  }
}

TEST_F(MapFixture, AtAnyZoomTheViewShowsNoEdgeOfTheMap) {
  for (float fov : {60.0f, 45.0f, 30.0f}) {
    d.cam->fov = fov;
    for (Vec2 by : {Vec2(-4000, -4000), Vec2(4000, 4000), Vec2(-4000, 4000), Vec2(4000, -4000)}) {
      drag(by);
      EXPECT_FLOAT_EQ(d.cam->fov, fov);
      EXPECT_TRUE(view_on_map()) << fov;
    }
  }
  EXPECT_LT(m->mapMin.x, m->mapMax.x);
}

// Wider screens see more of the map sideways at the same zoom: the widest zoom narrows with the
// screen's shape, by the wheel, by fingers and by the reset, and panning still stays on the map.
TEST_F(MapFixture, TheWidestZoomCoversTheViewOnEveryScreenShape) {
  struct Case {
    int w, h;
    bool full_sixty;  // the 16:9 view keeps the widest zoom of 60°
  } cases[] = {{1920, 1080, true}, {2340, 1080, false}, {2560, 1080, false}, {1280, 720, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    d.scene->set_screen_size(c.w, c.h);
    d.frames();
    float widest = m->widest_fov();
    if (c.full_sixty)
      EXPECT_FLOAT_EQ(widest, 60.0f);
    else
      EXPECT_LT(widest, 60.0f);
    EXPECT_TRUE(view_on_map());  // a camera left zoomed out fits the new shape at once

    Vec2 over_map = screen_of(*bj);
    d.scene->push_pointer({PointerEvent::Kind::Move, 0, over_map.x, d.scene->screen_size().y - over_map.y});
    d.frames();
    ASSERT_FALSE(d.scene->pointer_over_ui());
    d.scene->push_wheel(-50.0f);
    d.frames();
    EXPECT_FLOAT_EQ(d.cam->fov, widest) << "wheel";
    EXPECT_TRUE(view_on_map()) << "wheel";
    d.scene->push_wheel(50.0f);
    d.frames();
    pinch(900, 100, 200);
    EXPECT_FLOAT_EQ(d.cam->fov, widest) << "pinch";
    pinch(100, 600, 30);
    click("camReset");
    d.run(0.6f);
    EXPECT_FLOAT_EQ(d.cam->fov, widest) << "reset";
    for (Vec2 by : {Vec2(-4000, -4000), Vec2(4000, 4000), Vec2(-4000, 4000), Vec2(4000, -4000)}) {
      drag(by);
      EXPECT_TRUE(view_on_map()) << by.x << "," << by.y;
    }
  }
}

// Desktop clicks can be quicker than a frame: a press and release in one frame is still a tap.
TEST_F(MapFixture, APressAndReleaseInOneFrameIsATap) {
  Vec2 at = screen_of(*bj);
  d.pointer(PointerEvent::Kind::Down, at);
  d.pointer(PointerEvent::Kind::Up, at);
  d.frames();
  EXPECT_EQ(m->startPos, bj);
  d.frames(3);
  EXPECT_EQ(m->startPos, bj);  // one pick, not repeated
}

TEST_F(MapFixture, PinchZoomStaysInRangeAndResetReturnsTo60) {
  pinch(100, 300, 10);
  float f = d.cam->fov;
  EXPECT_LT(f, 60.0f);
  EXPECT_GT(f, 30.0f);
  pinch(100, 900, 120);
  EXPECT_EQ(d.cam->fov, 30.0f);
  pinch(900, 100, 200);
  EXPECT_EQ(d.cam->fov, 60.0f);
  pinch(100, 600, 30);
  ASSERT_LT(d.cam->fov, 60.0f);
  click("camReset");
  d.run(0.5f);
  EXPECT_EQ(d.cam->fov, 60.0f);
  EXPECT_LT(glm::distance(d.cam->object().position(), m->camPos), 1e-5f);
}

TEST_F(MapFixture, VoiceButtonTogglesAndAHandStopCancelsTheEndCheck) {
  AudioSource* a = d.screen->get<AudioSource>();
  Image* icon = d.screen->find("btn_audio")->get<Image>();
  size_t before = d.s().routine_count();
  click("btn_audio");
  EXPECT_TRUE(a->is_playing());
  EXPECT_EQ(icon->sprite, m->_stopIcon);
  EXPECT_EQ(d.s().routine_count(), before + 1);
  click("btn_audio");
  EXPECT_FALSE(a->is_playing());
  EXPECT_EQ(icon->sprite, m->_playIcon);
  d.frames();
  EXPECT_EQ(d.s().routine_count(), before) << "the end check is gone";

  click("btn_audio");  // to the end this time
  d.run(2.4f);
  EXPECT_EQ(icon->sprite, m->_stopIcon);
  d.run(0.2f);
  EXPECT_EQ(icon->sprite, m->_playIcon);
}

TEST_F(MapFixture, PicksAndCameraSurviveOtherViews) {
  tap(*bj);
  Vec3 p = d.cam->object().position();
  d.hide();
  d.cam->object().set_position(Vec3(50, 50, 50));  // another view took the camera
  d.cam->fov = 20;
  d.show();
  EXPECT_EQ(m->startPos, bj);
  EXPECT_EQ(d.cam->object().position(), p);
  EXPECT_EQ(d.cam->fov, 60.0f);
}

}  // namespace

namespace {

// The city names stay clear of each other, of the screen's texts and of its panels and buttons,
// at the first view, wheel zooms in and out, and a selected city, at 16:9 and at 19.5:9.
TEST_F(MapFixture, CityNamesStayClearOfEachOtherAndOfThePanels) {
  for (Vec2 size : {Vec2(1920, 1080), Vec2(2340, 1080)}) {
    d.scene->set_screen_size(int(size.x), int(size.y));
    d.frames(2);
    EXPECT_EQ(texts_overlapping(*d.scene, d.scene->canvas()), "") << size.x << " first view";
    for (float steps : {1.0f, 2.0f, -5.0f}) {
      d.scene->push_pointer({PointerEvent::Kind::Move, 0, size.x * 0.45f, size.y * 0.55f});
      d.scene->push_wheel(steps);
      d.frames(3);
      EXPECT_EQ(texts_overlapping(*d.scene, d.scene->canvas()), "") << size.x << " after a wheel of " << steps;
    }
    click("camReset");
    d.frames(40);
  }
  // every name the map shows lies below, above or beside its marker, never on it
  Object* label = d.screen->find("CityLabels/北京");
  ASSERT_NE(label, nullptr);
  Vec2 at = d.cam->world_to_screen(bj->position(), d.scene->canvas_size()).value();
  EXPECT_GT(glm::length(label->anchored_position() - at), 30.0f);
}

// Each face names its own gestures: mouse and wheel in the window, fingers on the phone.
TEST(MapHint, EachFaceNamesItsOwnGestures) {
  for (bool fingers : {false, true}) {
    SmallScene d{{.camera = true}};
    d.services.fingers = fingers;
    d.restart();
    d.open("daohang", "MapWorld", [](Object& s, Object& w) { build_map(s, w); });
    EXPECT_EQ(d.screen->find("hint")->get<Text>()->text,
              fingers ? "单指拖动平移 · 双指缩放 · 轻触城市选择" : "拖动平移 · 滚轮缩放 · 点击城市选择");
  }
}

}  // namespace
