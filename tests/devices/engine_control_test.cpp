/*
 * Exercises an engine control screen and its 3D companion: power slider, engine switches, tilt,
 * reset, camera rig and sounds. The fixture builds both and hands the component its clips, and
 * open() then shows them and runs a frame. Slider and switches meet in the thrust reading, which
 * falls as engines go off, while closeCount and canCon decide whether the bank still answers. Tilt
 * arrives by direct calls or through the on-screen stick and is held within 15 degrees either way.
 */
#include <gtest/gtest.h>

#include "devices/engine_control.hpp"
#include "devices/tilt_stick.hpp"
#include "devices/views.hpp"
#include "engine/core/audio_source.hpp"
#include "support/small_scene.hpp"

using namespace qz;
using namespace qz::test;

namespace {

struct EngineFixture : ::testing::Test {
  SmallScene d{{.camera = true}};
  EngineControl* e = nullptr;
  AudioSource* audio = nullptr;

  // Only builds, leaving the showing to open(), so that a test can fill the store first; the
  // labels then pick those values up.
  void SetUp() override { build(); }
  void build() {
    d.open("Engine", "EngineWorld", [](Object& s, Object& w) { build_engine(s, w); });
    e = d.screen->get<EngineControl>();
    audio = d.screen->get<AudioSource>();
    // Clips must be in place before open(), because showing the screen plays the opening sound at
    // once.
    audio->clip = test_clip("engine_open", 1.5f);
    e->auEngineRot = test_clip("engine_tilt", 0.6f);
    e->auEngineOpen = test_clip("engine_open", 1.5f);
    e->auEngineClose = test_clip("engine_close", 1.5f);
    e->auEngineRestart = test_clip("engine_restart", 2.5f);
    e->sliderAudio = test_clip("slider", 0.1f);
  }
  void open() {
    d.show();
    d.frames();
  }
  Button* sw(int i) { return e->btn_engine[static_cast<size_t>(i)]; }
  Image* sw_image(int i) { return sw(i)->object().get<Image>(); }
  // Flames and switches share an index: switch i puts out flame i.
  float flame(int i) { return e->fireTrans[static_cast<size_t>(i)]->local_scale().y; }
};

// Angles run from 0 to 360, so a small negative tilt reads as a large angle. Between the limits,
// anything below 330 goes to 15 and anything from 330 up goes to 345, which reads as 345 - 360 =
// -15. Hence 329.9 and 330 land on opposite sides.
TEST(EngineMath, TiltLimitsSplitOvershootAt330) {
  struct Case {
    float in, out, reading;
  } cases[] = {{0, 0, 0},       {14.9f, 14.9f, 14.9f}, {15, 15, 15},     {16, 15, 15},
               {200, 15, 15},   {329.9f, 15, 15},     {330, 345, -15},  {335, 345, -15},
               {345, 345, -15}, {345.5f, 345.5f, -14.5f}, {359, 359, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    float clamped = clamp_tilt_angle(c.in);
    EXPECT_FLOAT_EQ(clamped, c.out);
    EXPECT_NEAR(signed_tilt(clamped), c.reading, 1e-4f);
  }
}

// The first argument is the flame's scale, the second the number of engines off. Full flame gives
// 15 * 10 = 150; each engine off takes a seventh of that, so seven off leave nothing.
TEST(EngineMath, ThrustFollowsFlameAndRunningEngines) {
  EXPECT_EQ(engine_thrust(15.0f, 0), 150);
  EXPECT_EQ(engine_thrust(7.5f, 0), 75);
  EXPECT_EQ(engine_thrust(15.0f, 3), 85);  // 150 / 7 * 4 = 85.7, truncated
  EXPECT_EQ(engine_thrust(15.0f, 7), 0);
  EXPECT_EQ(engine_thrust(0.0f, 0), 0);
}

TEST_F(EngineFixture, CreationReadsTheStoreAndFindsItsWidgets) {
  d.store.set_str("CITYNAME", "北京");
  d.store.set_str("CITYCODE", "110000");
  d.store.set_int("USERMONEY", 1234);
  open();
  EXPECT_EQ(e->text_pos->text, "北京发动机");
  EXPECT_EQ(e->text_code->text, "110000");
  EXPECT_EQ(e->text_money->text, "积分余额：1234");
  EXPECT_EQ(e->text_engine_tilt->text, "0°   0°");
  ASSERT_NE(e->engineFire, nullptr);
  EXPECT_EQ(e->engineFire->name, "Fire");
  EXPECT_GE(e->btn_engine.size(), 7u);
  EXPECT_EQ(e->btn_engine.size(), e->fireTrans.size());
  EXPECT_FALSE(e->restart_dialog->active_self());
  EXPECT_FALSE(e->restart_dialog_ok->active_self());
  EXPECT_EQ(audio->once_count(), 1) << "the opening sound";
}

TEST_F(EngineFixture, MissingKeysShowEmptyTitleAndZeroBalance) {
  open();
  EXPECT_EQ(e->text_pos->text, "发动机");
  EXPECT_EQ(e->text_code->text, "");
  EXPECT_EQ(e->text_money->text, "积分余额：0");
}

TEST_F(EngineFixture, SliderSetsLabelsGaugeAndColours) {
  open();
  struct Case {
    float v;
    const char* km;
    const char* pct;
    bool red_gauge;
    bool red_parts;
  } cases[] = {{8.5f, "8500千米", "85%", true, true},  {1.0f, "1000千米", "10%", false, true},
               {5.0f, "5000千米", "50%", false, false}, {0.5f, "500千米", "5%", false, true},
               {8.4f, "8400千米", "84%", false, false}, {10.0f, "10000千米", "100%", true, true}};
  const Color red{1, 0, 0, 1}, white{1, 1, 1, 1};
  // High power, from 8.5 here, reddens both gauge and parts, while low power, 1.0 and below here,
  // reddens the parts alone; 8.4 pins the upper edge. The last case leaves the slider at 10, so
  // the checks after the loop see a flame of 15 and a thrust of 150.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    e->slider_power->set_value(c.v);
    d.run(2.1f);
    EXPECT_EQ(e->text_slider->text, c.km);
    EXPECT_EQ(e->text_engineValue->text, c.pct);
    EXPECT_EQ(e->img_engineValue->color, c.red_gauge ? red : white);
    EXPECT_EQ(e->text_engineValue->color, c.red_gauge ? red : white);
    for (MeshRenderer* r : e->renderers) EXPECT_EQ(r->color, c.red_parts ? e->_red : e->_blue);
    EXPECT_NEAR(e->img_engineValue->fill, c.v / 10.0f, 1e-5f);
    EXPECT_FLOAT_EQ(e->engineFire->local_scale().y, c.v * 1.5f);
  }
  EXPECT_EQ(e->img_engineValue->fill, 1.0f);
  EXPECT_EQ(e->text_engineInfoValue->text, "150亿吨");
  EXPECT_GT(audio->play_count(), 0) << "the slider sound";
}

TEST_F(EngineFixture, SixEnginesOffKeepTheBankTheSeventhStopsIt) {
  open();
  e->slider_power->set_value(10);
  d.run(2.1f);
  for (int i = 0; i < 6; ++i) sw(i)->click();
  d.run(2.1f);
  EXPECT_EQ(e->closeCount, 6);
  EXPECT_TRUE(e->canCon);
  EXPECT_TRUE(e->slider_power->interactable);
  EXPECT_EQ(flame(0), 0.0f);
  EXPECT_FLOAT_EQ(flame(9), 0.2f);
  EXPECT_EQ(sw_image(0)->sprite, e->sp_close);
  EXPECT_EQ(e->text_engineInfoValue->text, "21亿吨");  // 150 / 7 * 1

  // Seven off is the limit even though the bank has more switches, as flame 9 shows. Reaching it
  // locks the slider at once, and the power then runs down to 0 without further input.
  sw(6)->click();
  EXPECT_EQ(e->closeCount, 7);
  EXPECT_FALSE(e->canCon);
  EXPECT_FALSE(e->slider_power->interactable);
  d.run(5.0f);
  EXPECT_EQ(e->slider_power->value(), 0.0f);
  EXPECT_EQ(e->engineFire->local_scale().y, 0.0f);
  EXPECT_EQ(e->text_engineInfoValue->text, "0亿吨");
}

TEST_F(EngineFixture, SwitchWhileStoppedOnlyOpensTheDialog) {
  open();
  for (int i = 0; i < 7; ++i) sw(i)->click();
  ASSERT_FALSE(e->canCon);
  auto before = sw_image(8)->sprite;
  int plays = audio->once_count();
  // Switch 8 is still on, so a press that got through would change its sprite, the count and the
  // sounds; all three must hold.
  sw(8)->click();
  EXPECT_TRUE(e->restart_dialog->active_self());
  EXPECT_EQ(sw_image(8)->sprite, before);
  EXPECT_EQ(e->closeCount, 7);
  EXPECT_EQ(audio->once_count(), plays);
}

TEST_F(EngineFixture, RestartShowsTheBalanceReadThenAndCostsNothing) {
  d.store.set_int("USERMONEY", 100);
  open();
  for (int i = 0; i < 7; ++i) sw(i)->click();
  // With the bank stopped, this press opens the dialog and leaves switch 0 off, which is why the
  // later press on it turns it on and brings the count from 7 to 6.
  sw(0)->click();
  ASSERT_TRUE(e->restart_dialog->active_self());
  d.store.set_int("USERMONEY", 500);  // changed on another screen meanwhile
  int plays = audio->once_count();
  e->restart_dialog->find("btn_ok")->get<Button>()->click();
  EXPECT_FALSE(e->restart_dialog->active_self());
  EXPECT_TRUE(e->restart_dialog_ok->active_self());
  EXPECT_TRUE(e->canCon);
  EXPECT_EQ(e->text_money->text, "积分余额：500");
  EXPECT_EQ(d.store.get_int("USERMONEY"), 500);
  EXPECT_EQ(audio->once_count(), plays + 1);
  e->restart_dialog_ok->find("btn_ok")->get<Button>()->click();
  EXPECT_FALSE(e->restart_dialog_ok->active_self());
  // the engines stay as they were until the next press recounts them
  EXPECT_FALSE(e->slider_power->interactable);
  sw(0)->click();  // back on: six off
  EXPECT_EQ(e->closeCount, 6);
  EXPECT_TRUE(e->slider_power->interactable);
}

TEST_F(EngineFixture, TiltHoldsAtFifteenAndReadsZFirst) {
  open();
  // Full deflection turns 7 degrees a second, so three seconds ask for 21 and the limit holds it
  // at 15.
  for (int i = 0; i < 180; ++i) {  // 3 s at full deflection: 21 degrees wanted
    e->RotEngine(Vec2(0, 1));
    d.frames();
  }
  EXPECT_NEAR(e->engineRotObj->euler().x, 15.0f, 1e-3f);
  EXPECT_EQ(e->text_engine_tilt->text, "0.0°   15.0°");
  EXPECT_GT(audio->play_count(), 1) << "the tilt sound repeats while tilting";

  e->engineRotObj->set_euler(Vec3(0));
  for (int i = 0; i < 60; ++i) {  // a positive x deflection turns Z negative
    e->RotEngine(Vec2(1, 0));
    d.frames();
  }
  // The y component carries the Z reading, the first number in the text: one second at 7 degrees a
  // second, negated.
  EXPECT_NEAR(e->engineInfoValue.y, -7.0f, 0.01f);
  EXPECT_EQ(e->text_engine_tilt->text, "-7.0°   0.0°");
}

TEST_F(EngineFixture, AnXAngleOf335BecomesMinus15) {
  open();
  e->engineRotObj->set_euler(Vec3(335, 0, 0));
  // A zero deflection adds no turn but still applies the limits and rewrites the text.
  e->RotEngine(Vec2(0, 0));
  EXPECT_NEAR(e->engineRotObj->euler().x, 345.0f, 1e-3f);
  EXPECT_EQ(e->text_engine_tilt->text, "0.0°   -15.0°");
}

TEST_F(EngineFixture, ResetTurnsUprightOverThreeSecondsIgnoringInput) {
  open();
  int plays = audio->play_count();
  e->EngineReset();  // already upright
  EXPECT_FALSE(e->isReset);
  EXPECT_EQ(audio->play_count(), plays);

  e->engineRotObj->set_euler(Vec3(10, 0, 350));
  e->EngineReset();
  EXPECT_TRUE(e->isReset);
  EXPECT_TRUE(audio->loop);
  d.frames();
  EXPECT_EQ(e->text_engine_tilt->text, "发动机复位中");
  Vec3 mid = e->engineRotObj->euler();
  e->RotEngine(Vec2(1, 1));
  EXPECT_EQ(e->engineRotObj->euler(), mid) << "tilt input during the reset is ignored";
  // With the frame already run this stops just short of three seconds, and the next 0.2 s crosses
  // the end.
  d.run(2.9f);
  EXPECT_EQ(e->text_engine_tilt->text, "发动机复位中");
  d.run(0.2f);
  EXPECT_FALSE(e->isReset);
  EXPECT_EQ(e->text_engine_tilt->text, "0°   0°");
  EXPECT_FALSE(audio->loop);
  EXPECT_FALSE(audio->is_playing());
  // Raw angles are measured, so Z must come from 350 to about 0; stopping just under 360 would
  // fail.
  EXPECT_LT(glm::length(e->engineRotObj->euler()), 0.01f);
}

TEST_F(EngineFixture, CameraRigStaysBetween5And60AndCarriesTheCamera) {
  open();
  // Only the pitch is limited, from 80 down to 60 and from 2 up to 5; the heading of 10 must
  // survive.
  e->camCon->set_euler(Vec3(80, 10, 0));
  d.frames();
  EXPECT_NEAR(e->camCon->euler().x, 60.0f, 1e-3f);
  EXPECT_NEAR(e->camCon->euler().y, 10.0f, 1e-3f);
  e->camCon->set_euler(Vec3(2, 10, 0));
  d.frames();
  EXPECT_NEAR(e->camCon->euler().x, 5.0f, 1e-3f);
  Vec3 f = d.cam->object().forward(), rf = e->camCon->forward();
  EXPECT_NEAR(glm::dot(f, rf), 1.0f, 1e-4f);
  EXPECT_NEAR(glm::distance(d.cam->object().position(), e->camCon->position()), e->camDistance, 1e-3f);
}

TEST_F(EngineFixture, StickTiltsWhileDeflectedAndFadesTheSoundOnRelease) {
  open();
  Object* stick = d.screen->find("TiltPanel/TiltStick");
  ASSERT_NE(stick, nullptr);
  Vec2 c = d.centre_of(*stick);
  d.pointer(PointerEvent::Kind::Down, c);
  d.frames();
  d.pointer(PointerEvent::Kind::Move, c + Vec2(0, 60));
  d.frames();
  // One second at full deflection gives about 7 degrees; the bounds leave room for the frames
  // around it.
  d.pointer(PointerEvent::Kind::Move, c + Vec2(0, 120));  // full up
  d.frames(60);
  float x = e->engineRotObj->euler().x;
  EXPECT_GT(x, 6.0f);
  EXPECT_LT(x, 7.5f);
  d.pointer(PointerEvent::Kind::Up, c + Vec2(0, 120));
  d.frames();
  d.frames(30);
  EXPECT_NEAR(e->engineRotObj->euler().x, x, 0.2f) << "no tilt after release";
  d.frames(40);
  EXPECT_EQ(audio->volume(), 0.0f);
}

TEST_F(EngineFixture, ShowingAgainReplaysTheOpeningSoundAtFullVolume) {
  open();
  e->EngineRotEnd();
  d.run(1.2f);
  ASSERT_EQ(audio->volume(), 0.0f);
  d.hide();
  d.frames();
  d.show();
  // No frame runs after show(), so the sound and the restored volume must come from showing
  // itself.
  EXPECT_EQ(audio->once_count(), 2);
  EXPECT_EQ(audio->volume(), 1.0f);
}

}  // namespace
