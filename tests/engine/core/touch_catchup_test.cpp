// A finger's hit areas around controls, and the one catch-up step after a hidden stretch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/countdown_timer.hpp"
#include "devices/views.hpp"
#include "engine/core/audio_source.hpp"
#include "engine/core/input.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/tween.hpp"
#include "engine/ui/widgets.hpp"
#include "support/small_scene.hpp"

namespace qz {
namespace {

constexpr float kDt = 1.0f / 60.0f;

TouchCandidate box(float x, float y, float w, float h, int order) {
  return TouchCandidate{x, y, x + w, y + h, order};
}

TEST(TouchRule, GrowsSmallBoxesPicksTheNearestAndKeepsExactInsideABox) {
  // a 23 x 54 button at (100, 100); a 23 x 23 one 17 right of it; a large one drawn above both
  std::vector<TouchCandidate> c = {box(100, 100, 23, 54, 1), box(140, 100, 23, 23, 2),
                                   box(300, 0, 400, 400, 3)};
  struct Case {
    float x, y;
    int want;
    const char* why;
  } cases[] = {
      {111.5f, 127, 0, "the centre"},
      {111.5f - 18, 127, 0, "18 off to the left: inside the grown area"},
      {111.5f - 23, 127, -1, "23 off: beyond 44 / 2"},
      {111.5f, 127 + 26, 0, "the long side is not grown: 26 up is still inside the drawn 54"},
      {111.5f, 127 + 28, -1, "28 up is beyond it"},
      {131, 110, 0, "between the two, nearer the first's edge (8 vs 9)"},
      {133, 110, 1, "between the two, nearer the second's edge (10 vs 7)"},
      {151.5f, 111.5f + 20, 1, "the second, 20 above its centre"},
      {310, 50, 2, "inside a large box: it is the nearest (0)"},
      {295, 50, -1, "5 left of a large box: large boxes are not grown"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.why);
    EXPECT_EQ(pick_touch_target(c, k.x, k.y, 44), k.want);
  }
  EXPECT_EQ(pick_touch_target(c, 111.5f - 18, 127, 0), -1) << "no minimum: exact boxes";
}

TEST(TouchRule, TiesGoToTheNearerCentreThenToTheOneOnTop) {
  // two equal boxes 10 apart: a point at the same distance from both edges
  std::vector<TouchCandidate> c = {box(0, 0, 20, 20, 1), box(30, 0, 20, 20, 2)};
  EXPECT_EQ(pick_touch_target(c, 25, 10, 44), 1) << "equal edge and centre distance: the one on top";
  EXPECT_EQ(pick_touch_target(c, 25, 12, 44), 1);
  // nested: the finger inside both drawn boxes, the smaller one's centre nearer
  std::vector<TouchCandidate> n = {box(0, 0, 100, 100, 5), box(45, 45, 20, 20, 1)};
  EXPECT_EQ(pick_touch_target(n, 58, 58, 44), 1);
  EXPECT_EQ(pick_touch_target(n, 50, 50, 44), 0);
}

// A canvas one to one with the screen, buttons counting their clicks.
class TouchScene : public ::testing::Test {
 protected:
  Scene scene{Services{}};
  std::vector<std::string> clicks;

  Object& ui(const std::string& name, Vec2 size, Vec2 centre, Object* parent = nullptr) {
    Object& o = (parent ? *parent : scene.canvas()).add_child(name);
    o.rect().anchor_min = o.rect().anchor_max = Vec2(0, 0);
    o.rect().size_delta = size;
    o.set_anchored_position(centre);
    return o;
  }
  Button& button(const std::string& name, Vec2 size, Vec2 centre) {
    Object& o = ui(name, size, centre);
    o.add<Image>();
    auto& b = o.add<Button>();
    b.add_listener([this, name] { clicks.push_back(name); });
    return b;
  }
  void tap(int id, Vec2 at) {  // canvas = screen, bottom-left origin
    scene.push_pointer(PointerEvent{PointerEvent::Kind::Down, id, at.x, Scene::kCanvasH - at.y});
    scene.step(kDt);
    scene.push_pointer(PointerEvent{PointerEvent::Kind::Up, id, at.x, Scene::kCanvasH - at.y});
    scene.step(kDt);
  }
  void SetUp() override {
    ui("backdrop", {1920, 1080}, {960, 540}).add<Image>();  // a screen's plate under the controls
    button("menu", {23, 54}, {200, 500});
    button("plus", {54, 23}, {600, 500});
    button("minus", {54, 23}, {600, 470});  // 30 below plus: their grown areas overlap
    scene.load();
    scene.set_touch_target(44);
  }
};

TEST_F(TouchScene, AFingerBesideAControlPressesItTheMouseAndScriptsStayExact) {
  struct Case {
    int id;
    Vec2 at;
    const char* want;
  } cases[] = {
      {1, {200 + 18, 500}, "menu"},   // 18 off the narrow side
      {1, {200 - 18, 500}, "menu"},
      {0, {200 + 18, 500}, ""},       // the mouse: exact
      {1, {200 + 25, 500}, ""},       // beyond the grown area
      {1, {600, 500 + 18}, "plus"},   // 18 above plus
      {1, {600, 487}, "plus"},        // between the two, nearer plus (1.5 vs 5.5)
      {1, {600, 483}, "minus"},       // nearer minus
      {1, {600, 470 - 18}, "minus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " at " + std::to_string(c.at.x) + "," + std::to_string(c.at.y));
    clicks.clear();
    tap(c.id, c.at);
    EXPECT_EQ(clicks, c.want[0] ? std::vector<std::string>{c.want} : std::vector<std::string>{});
  }
  scene.set_touch_target(0);
  clicks.clear();
  tap(1, {218, 500});
  EXPECT_TRUE(clicks.empty()) << "no minimum set: a finger is exact too";
}

TEST_F(TouchScene, APlateDrawnAboveHidesTheGrownAreasBelowIt) {
  // a panel over the right half, drawn after the buttons; menu's grown area reaches under it
  Object& panel = ui("panel", {1000, 1080}, {200 + 15 + 500, 540});
  panel.add<Image>();
  scene.step(kDt);
  clicks.clear();
  tap(1, {200 + 18, 500});  // on the panel, 18 off menu's centre
  EXPECT_TRUE(clicks.empty());
  tap(1, {200 + 13, 500});  // beside menu, not yet on the panel
  EXPECT_EQ(clicks, std::vector<std::string>{"menu"});
  // a control on the panel has its own area
  button("on-panel", {20, 20}, {600, 300});
  scene.step(kDt);
  clicks.clear();
  tap(1, {600 + 18, 300});
  EXPECT_EQ(clicks, std::vector<std::string>{"on-panel"});
}

TEST_F(TouchScene, FoldedAwayControlsTakeNothing) {
  scene.canvas().find("menu")->set_local_scale(Vec3(0, 1, 1));
  scene.step(kDt);
  clicks.clear();
  tap(1, {200 + 5, 500});
  EXPECT_TRUE(clicks.empty());
}

// ---- the catch-up step

class Chain : public Component {
  QZ_COMPONENT(Chain)
 public:
  std::vector<std::string> log;
  std::vector<double> at;
  float frame_dt = 0, motion_dt = 0;
  int ticks = 0;
  Routine Countdown() {
    co_await wait_seconds(1.0f);
    mark("one");
    co_await wait_seconds(2.0f);
    mark("three");
    co_await wait_seconds(3.0f);
    mark("six");
  }
  Routine Motion() {
    for (;;) {
      co_await wait_seconds(0.02f);
      ++ticks;
    }
  }

 protected:
  void on_frame(float dt) override {
    frame_dt = dt;
    motion_dt = scene().motion_dt();
  }

 private:
  void mark(const char* what) {
    log.push_back(what);
    at.push_back(scene().time());
  }
};

TEST(CatchUp, OneLongStepGivesGameTimeWholeClampsMotionAndChainsEndedWaits) {
  Scene scene{Services{}};
  Object& o = scene.canvas().add_child("o");
  auto& c = o.add<Chain>();
  Object& moved = scene.canvas().add_child("moved");
  scene.load();
  scene.step(kDt);
  c.start(c.Countdown());
  c.start(c.Motion());
  tween_local_position(moved, Vec3(100, 0, 0), 0.5f);

  scene.step(4.0f);  // back after 4 s away
  EXPECT_TRUE(scene.catching_up());
  EXPECT_FLOAT_EQ(c.frame_dt, 4.0f);
  EXPECT_FLOAT_EQ(c.motion_dt, Scene::kMotionStepMax);
  // 1 s and then 2 s more ended within the 4 s; the 3 s wait counts from 3 s, not from now
  EXPECT_EQ(c.log, (std::vector<std::string>{"one", "three"}));
  EXPECT_EQ(c.ticks, 1) << "a wait at the pace of motion is not replayed";
  EXPECT_EQ(moved.local_position().x, 100.0f) << "a tween that ended meanwhile shows its end";

  int frames = 0;
  while (c.log.size() < 3 && frames < 1000) {
    scene.step(kDt);
    ++frames;
    EXPECT_FALSE(scene.catching_up());
  }
  ASSERT_EQ(c.log.size(), 3u);
  EXPECT_NEAR(c.at[2], kDt + 6.0, 1.5 * kDt) << "as if watched: six seconds after the start";
  EXPECT_GT(c.ticks, 1);
}

TEST(CatchUp, NormalFramesCountWaitsFromNow) {
  Scene scene{Services{}};
  auto& c = scene.canvas().add_child("o").add<Chain>();
  scene.load();
  scene.step(kDt);
  c.start(c.Countdown());
  for (int i = 0; i < 60 * 7; ++i) scene.step(kDt);
  ASSERT_EQ(c.log.size(), 3u);
  EXPECT_FLOAT_EQ(c.frame_dt, kDt);
  EXPECT_FLOAT_EQ(c.motion_dt, kDt);
}

// The countdown device after a hidden stretch reads what it would have read watched.
std::string timer_after(int h, int m, int s, float away, bool watched) {
  test::SmallScene d{{.camera = true}};
  d.open("Timer", [](Object& sc) { build_timer(sc); });
  CountdownTimer* t = d.screen->get<CountdownTimer>();
  d.screen->find("TimerStop")->get<AudioSource>()->clip = test::test_clip("alarm", 2.0f);
  t->targetHour = h;
  t->targetMin = m;
  t->targetSec = s;
  d.show();
  d.frames();
  t->btn_start->click();
  d.frames();
  if (watched)
    d.run(away);
  else
    d.s().step(away);
  return t->text_hour1->text + "|" + t->text_min1->text + "|" + t->text_sec1->text + "|" +
         (t->endUI->local_scale().x > 0 ? "end" : "running");
}

TEST(TimerAway, TimeAwayReadsLikeTheSameTimeWatched) {
  struct Case {
    int h, m, s;
    float away;
    const char* want;
  } cases[] = {
      {0, 2, 30, 10, "0 0|0 2|1 9|running"},
      {0, 2, 5, 10.5f, "0 0|0 1|5 3|running"},  // across a minute
      {1, 0, 0, 3700, "0 0|0 0|0 0|end"},     // an hour that ran out while away
      {0, 0, 5, 10, "0 0|0 0|0 0|end"},
      {0, 3, 0, 125, "0 0|0 0|5 2|running"},  // two minutes and more: each crossing borrows once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.h) + ":" + std::to_string(c.m) + ":" + std::to_string(c.s));
    EXPECT_EQ(timer_after(c.h, c.m, c.s, c.away, false), c.want) << "away";
    EXPECT_EQ(timer_after(c.h, c.m, c.s, c.away, true), c.want) << "watched";
  }
}

}  // namespace
}  // namespace qz
