/*
 * Drives a countdown screen mostly through its buttons and checks the texts, flags, banner and
 * alarm that result. The fixture builds the screen; open() sets a target and shows it, and the
 * first frame loads that target into the current fields. Starting counts those fields down by
 * borrowing from the larger unit, pausing holds them, and stopping or dismissing the banner loads
 * the target again.
 */
#include <gtest/gtest.h>

#include "devices/countdown_timer.hpp"
#include "devices/views.hpp"
#include "engine/core/audio_source.hpp"
#include "support/small_scene.hpp"

using namespace qz;
using namespace qz::test;

namespace {

struct TimerFixture : ::testing::Test {
  SmallScene d{{.camera = true}};
  CountdownTimer* t = nullptr;
  AudioSource* alarm = nullptr;
  void SetUp() override {
    d.open("Timer", [](Object& s) { build_timer(s); });
    t = d.screen->get<CountdownTimer>();
    alarm = d.screen->find("TimerStop")->get<AudioSource>();
    alarm->clip = test_clip("alarm", 2.0f);
  }
  void open(int h, int m, int s) {
    t->targetHour = h;
    t->targetMin = m;
    t->targetSec = s;
    d.show();
    d.frames();
  }
  std::string reading() {
    return t->text_hour1->text + "|" + t->text_min1->text + "|" + t->text_sec1->text;
  }
  std::string label() { return t->btn_start->label(); }
  // The x scale tells the banner's state: 0 while hidden, 1 when shown.
  float banner() { return t->endUI->local_scale().x; }
  void press(const char* step) { d.screen->find(std::string("Clock/") + step)->get<Button>()->click(); }
};

TEST(TimerWrap, CheckValueWrapsBothWays) {
  EXPECT_EQ(CountdownTimer::CheckValue(-1), 59);
  EXPECT_EQ(CountdownTimer::CheckValue(60), 0);
  EXPECT_EQ(CountdownTimer::CheckValue(0), 0);
  EXPECT_EQ(CountdownTimer::CheckValue(59), 59);
}

TEST_F(TimerFixture, FirstFrameLoadsTheTargetAndHidesTheBanner) {
  open(59, 1, 0);  // the defaults
  EXPECT_EQ(reading(), "5 9|0 1|0 0");
  EXPECT_EQ(t->text_sec2->text, ".0 0");
  EXPECT_EQ(banner(), 0.0f);
  EXPECT_FALSE(t->btn_pause->interactable);
  EXPECT_EQ(label(), "开始计时");
}

TEST_F(TimerFixture, StepButtonsWrapAndSetTheMatchingCurrentField) {
  open(59, 1, 0);
  struct Case {
    const char* step;
    int hour, min, sec;
  } cases[] = {{"sec-", 59, 1, 59}, {"sec+", 59, 1, 0}, {"hour+", 0, 1, 0},
               {"hour-", 59, 1, 0}, {"min-", 59, 0, 0}, {"min-", 59, 59, 0}};
  // The cases run on from each other, so their order matters: the first "min-" takes 1 to 0 and
  // the second wraps 0 to 59. Hours wrap at 59 too, not at 23.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    press(c.step);
    EXPECT_EQ(t->targetHour, c.hour);
    EXPECT_EQ(t->targetMin, c.min);
    EXPECT_EQ(t->targetSec, c.sec);
  }
  d.frames();
  EXPECT_EQ(reading(), "5 9|5 9|0 0");
  t->ChangeTimerValue("day+");
  t->ChangeTimerValue("");
  t->ChangeTimerValue("sec");
  EXPECT_EQ(t->targetSec, 0);
  t->btn_start->click();
  press("sec+");
  EXPECT_EQ(t->targetSec, 0) << "ignored while running";
}

TEST_F(TimerFixture, StepOnlyTouchesItsOwnCurrentField) {
  open(0, 2, 30);
  t->btn_start->click();
  d.run(1.5f);
  t->btn_start->click();  // stop: reload
  // An odd value set by hand: if a step reloaded the whole target, the seconds would jump back to
  // 30 and show it.
  t->currentSec = 12.5f;
  press("min+");
  EXPECT_EQ(t->currentMin, 3.0f);
  EXPECT_EQ(t->currentSec, 12.5f);
}

TEST_F(TimerFixture, FromOneHourOneMinuteTheReadingsBorrowDown) {
  open(1, 1, 0);
  t->btn_start->click();
  EXPECT_EQ(label(), "结束计时");
  EXPECT_TRUE(t->btn_pause->interactable);
  std::vector<std::string> seen{reading()};
  // A reading is stored only when it changes, so the index counts whole-second changes: seen[1] is
  // 59 s, seen[60] is 0 s, and seen[61] borrows from the hour. The frame limit keeps a stuck timer
  // from looping forever.
  for (int i = 0; i < 60 * 62 && seen.size() < 62; ++i) {
    d.frames();
    if (seen.empty() || seen.back() != reading()) seen.push_back(reading());
  }
  ASSERT_GE(seen.size(), 62u);
  EXPECT_EQ(seen[0], "0 1|0 1|0 0");
  EXPECT_EQ(seen[1], "0 1|0 0|5 9");
  EXPECT_EQ(seen[2], "0 1|0 0|5 8");
  EXPECT_EQ(seen[60], "0 1|0 0|0 0");
  EXPECT_EQ(seen[61], "0 0|5 9|5 9");
}

TEST_F(TimerFixture, FromOneMinuteItFinishesAtZeroWithTheBannerAndAlarm) {
  open(0, 1, 0);
  t->btn_start->click();
  // the first frame borrows at once, so the minute runs out 59 s later
  d.run(58.9f);
  EXPECT_EQ(reading(), "0 0|0 0|0 0");
  // Of the 59 s, 58.9 have run, so a little over 0.1 s is left: zero whole seconds alone must not
  // raise the banner.
  EXPECT_EQ(t->text_sec2->text, ".1 2");
  EXPECT_EQ(banner(), 0.0f);
  d.run(0.2f);
  EXPECT_EQ(reading(), "0 0|0 0|0 0");
  EXPECT_EQ(t->text_sec2->text, ".0 0");
  EXPECT_EQ(banner(), 1.0f);
  EXPECT_TRUE(alarm->is_playing());
  EXPECT_FALSE(t->isStart);
  EXPECT_FALSE(t->canTimer);
  EXPECT_EQ(label(), "开始计时");
  d.run(2.0f);
  EXPECT_EQ(reading(), "0 0|0 0|0 0");

  // tapping the banner dismisses it and reloads
  t->endUI->get<Button>()->click();
  d.run(0.2f);
  EXPECT_EQ(banner(), 0.0f);
  EXPECT_FALSE(alarm->is_playing());
  EXPECT_EQ(reading(), "0 0|0 1|0 0");
}

TEST_F(TimerFixture, StartingWhileTheBannerShowsHidesItAndCountsTheFullTarget) {
  open(0, 0, 2);
  t->btn_start->click();
  d.run(2.2f);
  ASSERT_EQ(banner(), 1.0f);
  t->btn_start->click();
  EXPECT_EQ(banner(), 0.0f);
  EXPECT_FALSE(alarm->is_playing());
  EXPECT_TRUE(t->isStart);
  d.frames();
  // One frame takes 2 s to just under 2, and whole seconds are cut, not rounded, so "0 1" proves a
  // fresh count from the target.
  EXPECT_EQ(t->text_sec1->text, "0 1");
}

TEST_F(TimerFixture, ZeroTargetFinishesOnTheFirstCountedFrame) {
  open(0, 0, 0);
  t->btn_start->click();
  d.frames();
  EXPECT_EQ(banner(), 1.0f);
  EXPECT_TRUE(alarm->is_playing());
}

TEST_F(TimerFixture, PauseFreezesAndResumeContinues) {
  open(0, 5, 0);
  t->btn_start->click();
  d.run(3.0f);
  t->btn_pause->click();
  EXPECT_FALSE(t->canTimer);
  EXPECT_TRUE(t->isStart);
  std::string frozen = reading() + t->text_sec2->text;
  d.run(5.0f);
  EXPECT_EQ(reading() + t->text_sec2->text, frozen);
  t->btn_pause->click();
  d.run(1.0f);
  // The substr drops the hundredths from the frozen text, so the test passes only if a whole
  // second has gone by.
  EXPECT_NE(reading(), frozen.substr(0, reading().size()));
  // stop reloads at once; a new start counts from the full target
  t->btn_start->click();
  EXPECT_EQ(t->currentMin, 5.0f);
  EXPECT_FALSE(t->btn_pause->interactable);
  t->btn_pause->click();
  EXPECT_FALSE(t->canTimer) << "pause does nothing while idle";
}

TEST_F(TimerFixture, HundredthsShowWithASpace) {
  open(0, 0, 0);
  // The timer is idle, so the value isn't counted down, yet the frame still redraws the texts from
  // the current fields.
  t->currentSec = 12.34f;
  d.frames();
  EXPECT_EQ(t->text_sec1->text, "1 2");
  EXPECT_EQ(t->text_sec2->text, ".3 4");
  t->currentSec = 7.25f;
  d.frames();
  EXPECT_EQ(t->text_sec1->text, "0 7");
  EXPECT_EQ(t->text_sec2->text, ".2 5");
}

}  // namespace
