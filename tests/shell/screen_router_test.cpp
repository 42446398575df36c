/*
 * Drives the whole terminal through its router and checks the switching between the 13 screens,
 * the banner, the win notice, the side menu and the about panel. A test may fill the store before
 * the scene loads, since the start screen and the menu position come from it. Requests then arrive
 * as direct calls, button clicks, upward messages or raw pointer events, and the results are read
 * from the router's fields. Animations and timers advance only while a test runs frames, so each
 * wait is chosen to fall just before or after a known moment.
 */
#include <gtest/gtest.h>

#include "engine/ui/widgets.hpp"
#include "profile/settings_form.hpp"
#include "shell/game_info.hpp"
#include "shell/shell_view.hpp"
#include "support/small_scene.hpp"

namespace qz {
namespace {

using test::Terminal;

struct StartCase {
  const char* stored;  // null: key absent
  int screen;
  bool logo;
};

// Empty on purpose: it only gives the parameterised cases a suite.
class RouterStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(RouterStart, OpensByStoredLotteryResult) {
  const StartCase& c = GetParam();
  // The result has to be in the store before the scene loads, because the start screen is chosen
  // from it.
  Terminal t([&](MemoryStore& s) {
    if (c.stored) s.set_str("CHOUQIANFINAL", c.stored);
  });
  EXPECT_EQ(t.ui->currentUIid, c.screen);
  EXPECT_TRUE(t.screen_at(c.screen).active_in_scene());
  EXPECT_EQ(t.active_screens(), 1);
  EXPECT_EQ(t.ui->mainUILogo->active_in_scene(), c.logo);
}

// Only the exact text 1 opens the home screen. The case with a trailing space shows that the text
// is compared as it stands and not read as a number.
INSTANTIATE_TEST_SUITE_P(Cases, RouterStart,
                         ::testing::Values(StartCase{nullptr, 12, false}, StartCase{"0", 12, false},
                                           StartCase{"1 ", 12, false}, StartCase{"yes", 12, false},
                                           StartCase{"1", 0, true}));

TEST(Router, FirstFrameSetsUpParts) {
  Terminal t;
  // The floating button is hidden by a zero scale, not by being inactive. The about panel below is
  // likewise active at scale 0, so its active flag alone does not tell whether it can be seen.
  EXPECT_EQ(t.ui->btn_alert->object().local_scale(), Vec3(0, 0, 0));
  EXPECT_FALSE(t.ui->alertTitle->active_self());
  EXPECT_EQ(t.ui->text_alert->text, "");
  EXPECT_FLOAT_EQ(t.ui->text_alert->alpha(), 0.0f);
  ASSERT_NE(t.ui->gameInfoAboutUI, nullptr);
  EXPECT_EQ(t.ui->gameInfoAboutUI, t.ui->gameAboutUI->parent());
  EXPECT_TRUE(t.ui->gameInfoAboutUI->active_in_scene());
  EXPECT_FLOAT_EQ(t.ui->gameInfoAboutUI->local_scale().x, 0.0f);
  // The menu is at most 250 wide, so this parks it just outside the left edge.
  EXPECT_FLOAT_EQ(t.ui->side_menu->position().x, -250.0f);
  EXPECT_EQ(t.ui->screen_list.size(), 13u);
}

// The hour has no leading zero, while minutes and seconds keep theirs.
TEST(Router, ClockShowsCultureDefaultDateTime) {
  Terminal t;
  ASSERT_FALSE(t.ui->texts_time.empty());
  for (Text* txt : t.ui->texts_time) EXPECT_EQ(txt->text, "2026/12/23 9:05:07");
  t.run(2.0);
  for (Text* txt : t.ui->texts_time) EXPECT_EQ(txt->text, "2026/12/23 9:05:09");
}

// Asking for the screen already shown is ignored quietly, without the banner that a refusal
// raises.
TEST(Router, ChangeUiToCurrentChangesNothing) {
  Terminal t;
  t.ui->ChangeUI(12);
  EXPECT_EQ(t.ui->currentUIid, 12);
  EXPECT_FALSE(t.ui->isAlert);
  EXPECT_EQ(t.ui->text_alert->text, "");
}

TEST(Router, UpwardMessagesReachTheRouter) {
  Terminal t;
  Object& deep = t.screen_at(12);
  EXPECT_TRUE(deep.send_upwards("ChangeUI", 3));
  EXPECT_EQ(t.ui->currentUIid, 3);
  // The screen number may also arrive as text, which is converted. The message is sent from the
  // screen now showing, as its own controls would do.
  EXPECT_TRUE(t.screen_at(3).send_upwards("ChangeUI", std::string("5")));
  EXPECT_EQ(t.ui->currentUIid, 5);
  t.screen_at(5).send_upwards("Alert", std::string("注意"));
  EXPECT_EQ(t.ui->text_alert->text, "注意");
  EXPECT_TRUE(t.ui->isAlert);
}

TEST(Router, ScreenNineOnlyLeavesForHome) {
  Terminal t;
  t.ui->ChangeUI(9);
  ASSERT_EQ(t.ui->currentUIid, 9);
  // On screen 9 even a request for 9 itself is refused with a banner, unlike a repeated request on
  // screen 12.
  for (int req : {3, 9, 12}) {
    // Without this wait isAlert would still be set by the previous refusal, and the check below
    // would prove nothing.
    t.run(3.0);  // let the previous banner go
    t.ui->ChangeUI(req);
    EXPECT_EQ(t.ui->currentUIid, 9) << req;
    EXPECT_TRUE(t.screen_at(9).active_in_scene()) << req;
    EXPECT_EQ(t.ui->text_alert->text, "当前界面无法执行该操作") << req;
    EXPECT_TRUE(t.ui->isAlert) << req;
  }
  t.ui->ChangeUI(0);
  EXPECT_EQ(t.ui->currentUIid, 0);
  EXPECT_TRUE(t.ui->mainUILogo->active_in_scene());
  EXPECT_EQ(t.active_screens(), 1);
}

TEST(Router, IndexOutsideTheListChangesNothing) {
  Terminal t;
  t.ui->ChangeUI(4);
  // The valid indices run from 0 to 12, so 13 is the first one past the end.
  for (int bad : {-1, 13, 1000}) {
    t.ui->ChangeUI(bad);
    EXPECT_EQ(t.ui->currentUIid, 4) << bad;
    EXPECT_TRUE(t.screen_at(4).active_in_scene()) << bad;
    EXPECT_EQ(t.active_screens(), 1) << bad;
    // Screen 4 owns this companion, so a refused request must not switch it off either.
    EXPECT_TRUE(t.ui->engineObj->active_self()) << bad;
  }
  // a text that is no number is refused the same way
  t.router().send_upwards("ChangeUI", std::string("drei"));
  EXPECT_EQ(t.ui->currentUIid, 4);
}

TEST(Router, CompanionsFollowTheRequestedScreen) {
  struct Case {
    int screen;
    bool engine, map;
  };
  Terminal t;
  // Screen 4 comes twice, so its companion must also return after having been switched off.
  // Screens 0 and 1 have neither companion.
  for (Case c : {Case{4, true, false}, Case{8, false, true}, Case{1, false, false},
                 Case{4, true, false}, Case{0, false, false}}) {
    t.ui->ChangeUI(c.screen);
    EXPECT_EQ(t.ui->engineObj->active_self(), c.engine) << c.screen;
    EXPECT_EQ(t.ui->mapObj->active_self(), c.map) << c.screen;
    EXPECT_EQ(t.active_screens(), 1);
    EXPECT_EQ(t.ui->mainUILogo->active_self(), c.screen == 0);
  }
  EXPECT_EQ(t.ui->engineObj->name, "EngineWorld");
  EXPECT_EQ(t.ui->mapObj->name, "MapWorld");
  EXPECT_FALSE(t.ui->engineObj->is_ui());
}

TEST(Router, ScreensAreCreatedWhenFirstShown) {
  Terminal t;
  // every screen starts inactive; only the start screen has been shown
  for (int i = 0; i < 13; ++i) EXPECT_EQ(t.screen_at(i).active_self(), i == 12) << i;
}

// A banner holds for 2 s after the latest alert and then fades. The first alert's timer would have
// ended at 2.0 s, so still being opaque at 2.9 s shows that the second one restarted it.
TEST(Banner, TwoAlertsOneSecondApart) {
  Terminal t;
  Text& b = *t.ui->text_alert;
  t.ui->Alert("第一条");
  EXPECT_EQ(b.text, "第一条");
  t.run(1.0);
  t.ui->Alert("第二条");
  EXPECT_EQ(b.text, "第二条");  // replaced at once
  t.run(1.9);                   // 2.9 s after the first
  EXPECT_TRUE(t.ui->isAlert);
  EXPECT_NEAR(b.alpha(), 1.0f, 1e-4f);
  t.run(0.2);  // 2.1 s after the second: fading
  EXPECT_FALSE(t.ui->isAlert);
  EXPECT_LT(b.alpha(), 1.0f);
  EXPECT_GT(b.alpha(), 0.0f);
  // This makes 2.55 s after the second alert, when the fade must be over.
  t.run(0.45);
  EXPECT_FLOAT_EQ(b.alpha(), 0.0f);
}

TEST(Banner, EmptyAlertStillResetsTheTimer) {
  Terminal t;
  Text& b = *t.ui->text_alert;
  t.ui->Alert("旧");
  t.run(1.5);
  t.ui->Alert("");
  EXPECT_EQ(b.text, "");
  // The first timer would have ended at 2.0 s. The empty alert at 1.5 s moved the end to 3.5 s, so
  // the banner is still on at 3.3 s and off at 3.6 s.
  t.run(1.8);  // 3.3 s after the first, 1.8 after the empty one
  EXPECT_TRUE(t.ui->isAlert);
  t.run(0.3);
  EXPECT_FALSE(t.ui->isAlert);
}

TEST(Notice, WinStoredWhileRunningOpensAtNextCheck) {
  Terminal t;
  Object& panel = *t.ui->alert;
  t.run(5.0);
  t.store.set_str("CHOUQIANFINAL", "1");
  // The win was stored at 5 s, but at 9.8 s the panel is still closed: the store is polled, and a
  // write alone opens nothing.
  t.run(4.8);  // just before the 10 s check
  EXPECT_FLOAT_EQ(panel.local_scale().x, 0.0f);
  // Reaches 10.6 s, which leaves time for the opening animation after the check.
  t.run(0.8);
  EXPECT_TRUE(panel.active_in_scene());
  EXPECT_FLOAT_EQ(panel.local_scale().x, 1.0f);

  // OK opens screen 8 and collapses the panel towards the floating button
  t.ui->btn_alert_ok->click();
  EXPECT_EQ(t.ui->currentUIid, 8);
  t.run(0.6);
  EXPECT_FLOAT_EQ(panel.local_scale().x, 0.0f);
  EXPECT_NEAR(panel.position().x, t.ui->btn_alert->object().position().x, 1e-3f);
  // OK settles the notice, so the title stays off; cancel turns it on instead.
  EXPECT_FALSE(t.ui->alertTitle->active_self());

  // the check has ended: it does not open the panel again
  t.run(25.0);
  EXPECT_FLOAT_EQ(panel.local_scale().x, 0.0f);
}

TEST(Notice, NoWinKeepsChecking) {
  Terminal t;
  // Spans three checks that find nothing, so the check must repeat and not run just once.
  t.run(35.0);
  EXPECT_FLOAT_EQ(t.ui->alert->local_scale().x, 0.0f);
  t.store.set_str("CHOUQIANFINAL", "1");
  // One full interval plus the opening animation, so a check falls inside it wherever in the
  // interval the win was stored.
  t.run(10.6);
  EXPECT_FLOAT_EQ(t.ui->alert->local_scale().x, 1.0f);
}

TEST(Notice, CancelParksItAndFloatingButtonReopens) {
  Terminal t([](MemoryStore& s) { s.set_str("CHOUQIANFINAL", "1"); });
  t.run(10.6);
  Object& panel = *t.ui->alert;
  ASSERT_FLOAT_EQ(panel.local_scale().x, 1.0f);
  // Cancel keeps the notice within reach: the panel shrinks away, and the floating button and the
  // title appear. The current screen does not change.
  t.ui->btn_alert_cancel->click();
  t.run(0.6);
  EXPECT_FLOAT_EQ(panel.local_scale().x, 0.0f);
  EXPECT_FLOAT_EQ(t.ui->btn_alert->object().local_scale().x, 1.0f);
  EXPECT_TRUE(t.ui->alertTitle->active_self());
  EXPECT_EQ(t.ui->currentUIid, 0);

  t.ui->btn_alert->click();
  t.run(0.6);
  EXPECT_FLOAT_EQ(panel.local_scale().x, 1.0f);
  // Parking moved the panel towards the button, so reopening must also bring it back to the centre
  // and not just scale it up.
  EXPECT_NEAR(panel.local_position().x, 0.0f, 1e-3f);
  EXPECT_NEAR(panel.local_position().y, 0.0f, 1e-3f);
  EXPECT_FALSE(t.ui->alertTitle->active_self());
}

// Screen 8 is where OK leads, so there the floating button neither reopens the panel nor clears
// the title.
TEST(Notice, FloatingButtonIdleOnScreenEight) {
  Terminal t([](MemoryStore& s) { s.set_str("CHOUQIANFINAL", "1"); });
  t.run(10.6);
  t.ui->btn_alert_cancel->click();
  t.run(0.6);
  t.ui->ChangeUI(8);
  t.ui->btn_alert->click();
  t.run(0.6);
  EXPECT_FLOAT_EQ(t.ui->alert->local_scale().x, 0.0f);
  EXPECT_TRUE(t.ui->alertTitle->active_self());
}

TEST(Notice, OkRefusedOnScreenNine) {
  Terminal t([](MemoryStore& s) { s.set_str("CHOUQIANFINAL", "1"); });
  t.ui->ChangeUI(9);
  t.run(10.6);
  t.ui->btn_alert_ok->click();
  EXPECT_EQ(t.ui->currentUIid, 9);
  // A longer text than the one a refused ChangeUI shows on this screen, so the OK button must
  // report the refusal in its own words.
  EXPECT_EQ(t.ui->text_alert->text, "当前界面无法执行该操作，请稍后重试");
  t.run(0.6);
  // The panel stays open, so the user can press OK again after leaving screen 9.
  EXPECT_FLOAT_EQ(t.ui->alert->local_scale().x, 1.0f);
}

TEST(SideMenu, ValueMovesOnlyTheButtonWhileClosed) {
  Terminal t;
  float btnY = t.ui->menu_button->position().y;
  t.ui->ChangeScreenValue(300);
  EXPECT_FLOAT_EQ(t.ui->menu_button->position().x, 300.0f);
  // The value is an x position only; the height must not change.
  EXPECT_FLOAT_EQ(t.ui->menu_button->position().y, btnY);
  EXPECT_FLOAT_EQ(t.ui->side_menu->position().x, -250.0f);
  EXPECT_FLOAT_EQ(t.ui->screenValue, 300.0f);
  EXPECT_FALSE(t.store.has("sceebvalue"));  // the settings form stores it, not the router
}

TEST(SideMenu, OpenMovesToValueAndFollowsIt) {
  Terminal t;
  t.ui->ChangeScreenValue(300);
  t.ui->menu_button->get<Button>()->click();
  // The button disappears at the click, while the menu needs the following run to slide in.
  EXPECT_FALSE(t.ui->menu_button->active_self());
  t.run(0.6);
  EXPECT_FLOAT_EQ(t.ui->side_menu->position().x, 300.0f);
  float y = t.ui->side_menu->position().y;
  t.ui->ChangeScreenValue(640);
  // No frame is run in between: an open menu follows the value at once and does not glide.
  EXPECT_FLOAT_EQ(t.ui->side_menu->position().x, 640.0f);
  EXPECT_FLOAT_EQ(t.ui->side_menu->position().y, y);
  EXPECT_FLOAT_EQ(t.ui->menu_button->position().x, 640.0f);

  t.ui->side_menu->find("close")->get<Button>()->click();
  // The button is back at once, before the menu has finished sliding out.
  EXPECT_TRUE(t.ui->menu_button->active_self());
  t.run(0.6);
  EXPECT_TRUE(t.ui->menu_closed());
  // A new value must not pull a closed menu back onto the screen.
  t.ui->ChangeScreenValue(10);
  EXPECT_TRUE(t.ui->menu_closed());
}

// The stored value places only the button; the menu itself starts parked, whatever the position.
TEST(SideMenu, StoredPositionPlacesTheButton) {
  Terminal t([](MemoryStore& s) { s.set_float("sceebvalue", 812.5f); });
  EXPECT_FLOAT_EQ(t.ui->screenValue, 812.5f);
  EXPECT_FLOAT_EQ(t.ui->menu_button->position().x, 812.5f);
  EXPECT_FLOAT_EQ(t.ui->side_menu->position().x, -250.0f);
}

// The menu position reaches the right edge of the canvas, however wide the screen makes it: the
// settings slider dragged to its end puts the open menu flush with the right edge.
TEST(SideMenu, PositionReachesTheRightEdgeOnEveryScreenShape) {
  // The reach follows the canvas width, not the pixel width. These canvases are 1080 units high,
  // so 1280x720 gives 1280 * 1080 / 720 = 1920 units, and 1920 - 250 = 1670, the same as for
  // 1920x1080.
  struct Case {
    int w, h;
    float reach;  // canvas width less the menu's 250
  } cases[] = {{1920, 1080, 1670}, {2340, 1080, 2090}, {2560, 1080, 2310}, {1280, 720, 1670}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Terminal t([](MemoryStore& s) { s.set_str("CHOUQIANFINAL", "1"); });
    t.scene->set_screen_size(c.w, c.h);
    t.ui->ChangeUI(1);
    t.run(1.0);
    Slider* sl = t.screen_at(1).get<SettingsForm>()->menu_slider;
    ASSERT_NE(sl, nullptr);
    EXPECT_FLOAT_EQ(sl->max, c.reach);
    // a drag past the slider's right end, as a finger would
    Vec3 k[4];
    sl->object().world_corners(k);
    // Corners 0 and 2 lie opposite each other, so their mean is the centre of the slider.
    Vec2 from = t.scene->canvas_to_screen((Vec2(k[0]) + Vec2(k[2])) * 0.5f);
    // Ends 200 units past the right end, so the value must be clamped there.
    Vec2 to = t.scene->canvas_to_screen(Vec2(k[2]) + Vec2(200, 0));
    float hy = static_cast<float>(c.h);
    // Pointer events count y from the opposite edge to canvas_to_screen, hence the flip by the
    // screen height.
    t.scene->push_pointer({PointerEvent::Kind::Down, 0, from.x, hy - from.y});
    t.frames(1);
    for (int i = 1; i <= 10; ++i) {
      Vec2 p = from + (to - from) * (i / 10.0f);
      // The y of the start is kept, because the end point was taken from a corner and would tilt
      // the drag.
      t.scene->push_pointer({PointerEvent::Kind::Move, 0, p.x, hy - from.y});
      t.frames(1);
    }
    t.scene->push_pointer({PointerEvent::Kind::Up, 0, to.x, hy - from.y});
    t.frames(1);
    EXPECT_FLOAT_EQ(sl->value(), c.reach);
    EXPECT_FLOAT_EQ(t.ui->screenValue, c.reach);
    t.ui->OpenMenu();
    t.run(0.6);
    Vec3 m[4];
    t.ui->side_menu->world_corners(m);
    // The largest x of the four corners is the menu's right edge, which must meet the canvas edge.
    EXPECT_NEAR(std::max({m[0].x, m[1].x, m[2].x, m[3].x}), t.scene->canvas_size().x, 1e-2f);
  }
}

// A position set on a wide screen keeps the menu whole on a narrower one, and the slider says
// where it is; widened again, the menu goes back out.
TEST(SideMenu, APositionBeyondANarrowerCanvasStaysInReach) {
  // 2090 is the furthest position on a 2340 wide canvas, since 2340 - 250 = 2090.
  Terminal t([](MemoryStore& s) {
    s.set_str("CHOUQIANFINAL", "1");
    s.set_float("sceebvalue", 2090.0f);
  });
  t.scene->set_screen_size(2340, 1080);
  t.frames(1);
  EXPECT_FLOAT_EQ(t.ui->menu_button->position().x, 2090.0f);
  t.scene->set_screen_size(1920, 1080);
  t.frames(1);
  // The narrower canvas limits the position to 1920 - 250 = 1670 within one frame.
  EXPECT_FLOAT_EQ(t.ui->menu_button->position().x, 1670.0f);
  t.ui->OpenMenu();
  t.run(0.6);
  EXPECT_FLOAT_EQ(t.ui->side_menu->position().x, 1670.0f);
  t.scene->set_screen_size(2340, 1080);
  t.frames(1);
  // The limit applies only to where things are drawn. The wanted 2090 is kept, so it returns once
  // there is room, and an open menu follows as well.
  EXPECT_FLOAT_EQ(t.ui->side_menu->position().x, 2090.0f);
  EXPECT_FLOAT_EQ(t.ui->menu_button->position().x, 2090.0f);
  EXPECT_FLOAT_EQ(t.store.get_float("sceebvalue"), 2090.0f);  // nothing stored by the router
  t.scene->set_screen_size(1920, 1080);
  t.ui->ChangeUI(1);
  t.run(1.0);
  Slider* sl = t.screen_at(1).get<SettingsForm>()->menu_slider;
  // The slider shows the position in use, not the larger one still in the store.
  EXPECT_FLOAT_EQ(sl->value(), 1670.0f);
}

TEST(SideMenu, ButtonsSwitchScreens) {
  Terminal t;
  Object& menu = *t.ui->side_menu;
  // A wider menu would stick out when parked at -250 and run past the right edge at full reach.
  EXPECT_LE(menu.size().x, 250.0f);
  // The start screen is 12 and no two neighbours in the list are equal, so every click has to
  // cause a real change. The number in the button's name is the screen it opens.
  for (int i : {2, 11, 0, 7}) {
    Object* b = menu.find("btn_menu_" + std::to_string(i));
    ASSERT_NE(b, nullptr) << i;
    b->get<Button>()->click();
    EXPECT_EQ(t.ui->currentUIid, i);
  }
  EXPECT_EQ(menu.find("btn_menu_5")->get<Button>()->label(), "倒计时");
}

TEST(AboutPanel, OpensAfterTwoSecondsWithPages) {
  Terminal t;
  Object& about = *t.ui->gameInfoAboutUI;
  // The opening starts at 2 s: at 1.9 s the scale is still 0, and at 2.6 s it has reached 1.
  t.run(1.9);
  EXPECT_FLOAT_EQ(about.local_scale().x, 0.0f);
  t.run(0.7);
  EXPECT_FLOAT_EQ(about.local_scale().x, 1.0f);
  t.run(3.0);
  EXPECT_NEAR(about.get<Image>()->alpha(), 0.85f, 1e-4f);
  EXPECT_TRUE(t.ui->gameInfoUI->active_self());
  EXPECT_FALSE(t.ui->gameAboutUI->active_self());
  t.ui->ChangeGameInfoUI(1);
  EXPECT_TRUE(t.ui->gameAboutUI->active_self());
  EXPECT_FALSE(t.ui->gameInfoUI->active_self());
  // A number with no page of its own falls back to the info page.
  t.ui->ChangeGameInfoUI(7);
  EXPECT_FALSE(t.ui->gameAboutUI->active_self());
  EXPECT_TRUE(t.ui->gameInfoUI->active_self());
  about.find("btn_close")->get<Button>()->click();
  // Closing deactivates the panel, whereas before its opening it was active at scale 0.
  EXPECT_FALSE(about.active_self());
}

}  // namespace
}  // namespace qz

