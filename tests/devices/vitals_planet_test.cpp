/*
 * Tests two device screens, one of body readings and one of a planet with a countdown, through the
 * texts and gauges they show. Each fixture builds its screen in SetUp and picks up the component
 * that drives it. The vitals fixture leaves showing to the test, so that the scripted battery can
 * be set first, while the planet fixture shows its screen at once.
 */
#include <gtest/gtest.h>

#include "devices/planet_view.hpp"
#include "devices/views.hpp"
#include "devices/vital_signs.hpp"
#include "engine/platform/device.hpp"
#include "engine/text/format.hpp"
#include "support/small_scene.hpp"

using namespace qz;
using namespace qz::test;

namespace {

// Below 0.9 the oxygen figure keeps two decimals and no leading zero, so 0.004 reads .40%; from
// 0.9 on it reads a plain 100%, and an empty gauge gives no text. The battery figure drops its
// fraction, 0.999 giving 99%, and a negative level reads as full.
TEST(VitalsText, OxygenAndBatteryReadings) {
  struct O2 {
    float fill;
    const char* text;
  } o2[] = {{0.0f, ""},        {0.5f, "50.00%"}, {0.899f, "89.90%"}, {0.9f, "100%"},
            {0.95f, "100%"},   {1.0f, "100%"},   {0.004f, ".40%"},   {0.123f, "12.30%"}};
  for (const O2& c : o2) EXPECT_EQ(oxygen_text(c.fill), c.text) << c.fill;
  EXPECT_EQ(battery_reading(0.57f), "57%");
  EXPECT_EQ(battery_reading(-1.0f), "100%");
  EXPECT_EQ(battery_reading(1.0f), "100%");
  EXPECT_EQ(battery_reading(0.0f), "0%");
  EXPECT_EQ(battery_reading(0.999f), "99%");
}

struct VitalsFixture : ::testing::Test {
  SmallScene d{{.camera = true}};
  ScriptedDevice& device = d.device;
  VitalSigns* v = nullptr;
  void SetUp() override {
    d.open("Vitals", [](Object& s) { build_vitals(s); });
    v = d.screen->get<VitalSigns>();
  }
};

TEST_F(VitalsFixture, ReadingsStayInTheirRangesAndRefreshEveryThreeSeconds) {
  ASSERT_EQ(device.set("battery", "0.57"), "");
  d.show();
  d.frames();
  EXPECT_EQ(v->text_bt->text, "57%");
  std::string last = v->text_heart->text + v->text_body->text + v->text_blood->text;
  int changes = 0;
  for (int cycle = 0; cycle < 60; ++cycle) {
    int heart = parse_int(v->text_heart->text).value_or(-1);
    EXPECT_GE(heart, 65);
    EXPECT_LT(heart, 80);
    const std::string& body = v->text_body->text;
    ASSERT_GE(body.size(), 4u);
    // The degree sign takes three bytes in UTF-8, hence the 3 cut off before parsing.
    ASSERT_EQ(body.substr(body.size() - 3), "℃");
    float temp = parse_float(body.substr(0, body.size() - 3)).value_or(-1);
    EXPECT_GE(temp, 36.0f);
    EXPECT_LE(temp, 37.0f);
    const std::string& bp = v->text_blood->text;
    size_t slash = bp.find('/');
    ASSERT_NE(slash, std::string::npos);
    int up = parse_int(bp.substr(0, slash)).value_or(-1), lo = parse_int(bp.substr(slash + 1)).value_or(-1);
    EXPECT_GE(up, 95);
    EXPECT_LT(up, 130);
    EXPECT_GE(lo, 60);
    EXPECT_LT(lo, 90);
    d.run(3.0f);
    std::string now = v->text_heart->text + v->text_body->text + v->text_blood->text;
    if (now != last) ++changes;
    last = now;
  }
  // New readings may happen to equal the last ones, so up to 9 of the 60 cycles may pass without a
  // change.
  EXPECT_GT(changes, 50);
  ASSERT_EQ(device.set("battery", "-1"), "");
  d.run(3.0f);
  EXPECT_EQ(v->text_bt->text, "100%");
}

TEST_F(VitalsFixture, OxygenFollowsTheGaugeToExactlyOneThenStops) {
  d.show();
  d.frames();
  d.run(1.0f);
  float f = v->img_O2->fill;
  ASSERT_GT(f, 0.0f);
  ASSERT_LT(f, 0.9f);
  EXPECT_NE(v->text_O2->text.find('%'), std::string::npos);
  d.run(4.0f);
  EXPECT_EQ(v->img_O2->fill, 1.0f);
  EXPECT_EQ(v->text_O2->text, "100%");
  size_t routines = d.s().routine_count();
  d.run(1.0f);
  EXPECT_LT(d.s().routine_count(), routines + 1) << "the oxygen cycle has ended";
  // A cycle still running would overwrite this mark.
  v->text_O2->text = "x";
  d.run(0.5f);
  EXPECT_EQ(v->text_O2->text, "x");

  // showing again clears the texts and starts over from an empty gauge
  d.hide();
  d.frames();
  // The checks after show come with no frame between, so showing has to clear the texts and take
  // the first reading at once.
  v->text_bt->text = "stale";
  d.show();
  EXPECT_EQ(v->text_bt->text, "100%") << "cleared, then read again by the first vital-signs step";
  EXPECT_EQ(v->img_O2->fill, 0.0f);
  EXPECT_EQ(v->text_O2->text, "");
}

struct PlanetFixture : ::testing::Test {
  SmallScene d{{.camera = true}};
  PlanetView* m = nullptr;
  void SetUp() override {
    d.open("Planet", [](Object& s) { build_planet(s); });
    m = d.screen->get<PlanetView>();
    d.show();
  }
};

TEST_F(PlanetFixture, FirstFrameReads168_58_58AndShowingAgainRestarts) {
  d.frames();
  EXPECT_EQ(m->text_timer->text, "168:58:58");
  d.run(2.0f);
  EXPECT_NE(m->text_timer->text, "168:58:58");
  d.hide();
  d.frames();
  d.show();
  d.frames();
  EXPECT_EQ(m->text_timer->text, "168:58:58");
}

// The value reads 0.50 after five seconds and 0.00 after ten. The raw number is checked as well,
// since two decimals could hide a small step below zero.
TEST_F(PlanetFixture, ValueFallsToZeroAndStays) {
  d.frames(300);
  EXPECT_EQ(m->text_luoxi->text, "0.50");
  d.frames(300);
  EXPECT_EQ(m->text_luoxi->text, "0.00");
  for (int i = 0; i < 120; ++i) {
    d.frames();
    ASSERT_GE(m->luoxi, 0.0f);
    ASSERT_EQ(m->text_luoxi->text, "0.00");
  }
}

TEST_F(PlanetFixture, ClockRunsOutToZeroAndStays) {
  // 10416 frames are about 174 seconds, so the 168 hours shown run off far faster than real time.
  d.frames(168 * 62);
  EXPECT_EQ(m->text_timer->text, "0:00:00");
  d.frames(60);
  EXPECT_EQ(m->text_timer->text, "0:00:00");
}

// The countdown and the coefficient are formatted again only when a figure they show changes:
// every frame they read as the values formatted now, a text written from outside included.
TEST_F(PlanetFixture, TheTextsAreTheValuesFormattedEveryFrame) {
  for (int f = 0; f < 168 * 62 + 60; ++f) {
    // The two writes fall on different frames, and each text has to be restored within its own
    // frame.
    if (f == 500) m->text_timer->text = "written";
    if (f == 501) m->text_luoxi->text = "written";
    d.frames();
    const std::string timer =
        format_int(m->hour) + ":" + format_pattern(m->min, "00") + ":" + format_pattern(m->sec, "00");
    ASSERT_EQ(m->text_timer->text, timer) << "frame " << f;
    ASSERT_EQ(m->text_luoxi->text, format_pattern(m->luoxi, "0.00")) << "frame " << f;
  }
}

TEST_F(PlanetFixture, SliderLabelsInGeneralForm) {
  d.frames();
  // Going through 0.5 makes 0.25 a change whatever value the slider began with. The label follows
  // without a frame, and the number is not scaled by a hundred.
  m->slider2->set_value(0.5f);
  m->slider2->set_value(0.25f);
  EXPECT_EQ(m->sliderT2->text, "0.25%");
  m->slider1->set_value(20);
  EXPECT_EQ(m->sliderT1->text, "20%");
  m->slider1->set_value(50);
  EXPECT_EQ(m->sliderT1->text, "50%");
}

TEST_F(PlanetFixture, ThePlanetStageShowsWithTheScreen) {
  Object* stage = d.s().root().find("PlanetWorld");
  ASSERT_NE(stage, nullptr);
  // This reads the stage's own flag, so hiding the screen has to switch the stage itself off.
  EXPECT_TRUE(stage->active_self());
  Object* planet = stage->find("Planet");
  float y0 = planet->local_euler().y;
  d.frames(30);
  EXPECT_NE(planet->local_euler().y, y0) << "it turns";
  EXPECT_TRUE(d.cam->world_to_screen(planet->position(), Vec2(1920, 1080)));
  d.hide();
  EXPECT_FALSE(stage->active_self());
}

}  // namespace
