// The 730K boot screen: hold window, pad, code scroll, start timeline, status lines, upload.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "boot/boot_intro.hpp"
#include "boot/mission_button.hpp"
#include "boot/quantum_computer.hpp"
#include "boot/touch_hold.hpp"
#include "boot/views.hpp"
#include "engine/core/input.hpp"
#include "engine/core/random.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/device.hpp"
#include "engine/store/store.hpp"
#include "shell/game_info.hpp"
#include "shell/screen_router.hpp"
#include "support/small_scene.hpp"

namespace qz {
namespace {

struct Boot : ::testing::Test {
  static constexpr float kDt = test::kDt;
  test::SmallScene rig;
  test::CountingStore& store = rig.store;
  ScriptedDevice& device = rig.device;
  Scene* scene = nullptr;
  Object* screen = nullptr;
  test::Inbox* inbox = nullptr;
  QuantumComputer* ctrl = nullptr;

  // The boot screen, shown; `started` marks the computer as running before the scene loads.
  void open(bool started = false) {
    scene = &rig.restart();
    screen = &rig.open("Boot", [&](Object& s) {
      build_boot(s);
      if (started) s.get<QuantumComputer>()->boot.started = true;
    });
    inbox = rig.inbox;
    ctrl = screen->get<QuantumComputer>();
    rig.show();
  }
  void SetUp() override { open(); }
  void frames(int n) { rig.frames(n); }
  void run(double s) { rig.run(s); }
  // Past the intro: the boot runs.
  void past_intro() { until([&] { return ctrl->enabled(); }, 5.0); }
  void until(const std::function<bool()>& f, double within) {
    for (int i = 0; i < static_cast<int>(within * 60) && !f(); ++i) frames(1);
    ASSERT_TRUE(f());
  }
  Object* at(const char* path) { return screen->find(path); }
  bool active(const char* path) { return at(path) && at(path)->active_in_scene(); }
  std::string info() { return ctrl->boot.text_info ? ctrl->boot.text_info->text : "<none>"; }
  Vec2 hold_point() { return scene->canvas_to_screen(Vec2(at("handui/btn_touch")->position())); }
  void press_hold() { rig.pointer(PointerEvent::Kind::Down, hold_point()); }
  void release_hold() { rig.pointer(PointerEvent::Kind::Up, hold_point()); }
  // Holds until the boot opens; returns frames held.
  int hold_until_open() {
    press_hold();
    int n = 0;
    while (!ctrl->boot.opened && n < 400) {
      frames(1);
      ++n;
    }
    release_hold();
    frames(1);
    return n;
  }
  void press_keys(int n) {
    for (int i = 0; i < n; ++i) ctrl->boot.pad_keys.at(static_cast<size_t>(i % 9))->click();
  }
  int lit() {
    int n = 0;
    for (Image* i : ctrl->boot.pad_lamps) n += i->enabled() ? 1 : 0;
    return n;
  }
};

TEST_F(Boot, IntroPlaysThenEnablesTheBoot) {
  EXPECT_FALSE(ctrl->enabled());
  EXPECT_TRUE(active("ICON"));
  EXPECT_TRUE(active("Image"));
  EXPECT_FALSE(active("handui"));
  EXPECT_FALSE(active("730kMain"));
  EXPECT_FALSE(ctrl->boot.btn_cancel_start->interactable);
  run(2.5);
  EXPECT_FALSE(ctrl->enabled());
  run(0.6);
  EXPECT_TRUE(ctrl->enabled());
  frames(1);
  EXPECT_TRUE(active("handui"));
  EXPECT_FALSE(active("授权"));
  EXPECT_EQ(ctrl->boot.window_left < 15.0f, true);
  EXPECT_TRUE(ctrl->boot.btn_cancel_start->interactable);
}

TEST_F(Boot, TimeoutReportsThenGoesHome) {
  past_intro();
  run(14.9);
  EXPECT_TRUE(active("handui"));
  EXPECT_TRUE(inbox->changes.empty());
  run(0.2);
  EXPECT_FALSE(active("handui"));
  EXPECT_EQ(info(), "授权已超时，启动失败，数据回滚中...");
  run(1.85);
  EXPECT_EQ(info(), "授权已超时，启动失败，数据回滚中...");
  run(0.1);
  EXPECT_EQ(info(), "即将退出730K");
  run(1.9);
  EXPECT_TRUE(inbox->changes.empty());
  run(0.1);
  ASSERT_FALSE(inbox->changes.empty());
  EXPECT_EQ(inbox->changes.front(), 0);
  // with no router to take the screen away, the request repeats each frame
  size_t before = inbox->changes.size();
  frames(3);
  EXPECT_EQ(inbox->changes.size(), before + 3);
}

// A timed-out attempt must not trap the user: the next one is a full attempt again.
TEST_F(Boot, ShowingAgainAfterTimeoutGivesANewAttemptWithTheHoldArea) {
  past_intro();
  run(19.1);
  screen->set_active(false);
  screen->set_active(true);
  EXPECT_FLOAT_EQ(ctrl->boot.window_left, 15.0f);
  frames(1);
  EXPECT_TRUE(active("handui"));
  EXPECT_EQ(info(), "请在倒计时结束前按住启动区域 3 秒");
  size_t sent = inbox->changes.size();
  run(14.8);
  EXPECT_TRUE(active("handui"));
  EXPECT_EQ(inbox->changes.size(), sent);
}

TEST_F(Boot, ShowingAgainAfterCancelShowsTheHoldArea) {
  past_intro();
  run(2);
  ctrl->boot.btn_cancel_start->click();
  EXPECT_EQ(inbox->changes, std::vector<int>{0});
  EXPECT_FALSE(screen->active_self());
  screen->set_active(true);
  frames(1);
  EXPECT_TRUE(active("handui"));
  EXPECT_NEAR(ctrl->boot.window_left, 15.0f - kDt, 1e-4);
}

TEST_F(Boot, BrokenHoldNeedsAFullThreeSecondsAgain) {
  past_intro();
  press_hold();
  run(2.9);
  EXPECT_TRUE(active("handui/btn_touch/touch"));
  EXPECT_FALSE(ctrl->boot.opened);
  release_hold();
  frames(1);
  EXPECT_FLOAT_EQ(ctrl->boot.held_seconds, 0.0f);
  EXPECT_FALSE(active("handui/btn_touch/touch"));
  press_hold();
  run(2.95);
  EXPECT_FALSE(ctrl->boot.opened);
  frames(5);
  EXPECT_TRUE(ctrl->boot.opened);
  EXPECT_FALSE(active("handui"));
  EXPECT_EQ(info(), "智能量子计算机730K已成功开启，请稍等...");
  release_hold();
  frames(1);
}

// The hold shows its progress: a ring that fills over the 3 s and empties when the finger lifts.
TEST_F(Boot, TheHoldRingFillsWhileTheFingerIsDown) {
  past_intro();
  Image* ringImg = ctrl->boot.hold_progress;
  ASSERT_NE(ringImg, nullptr);
  EXPECT_TRUE(active("handui/btn_touch/progress"));
  EXPECT_FLOAT_EQ(ringImg->fill, 0.0f);
  press_hold();
  run(1.5);
  EXPECT_NEAR(ringImg->fill, 0.5f, 0.02f);
  release_hold();
  frames(1);
  EXPECT_FLOAT_EQ(ringImg->fill, 0.0f);
  press_hold();
  run(3.1);
  EXPECT_FLOAT_EQ(ringImg->fill, 1.0f);
  release_hold();
  frames(1);
}

TEST_F(Boot, CountdownStopsWhenTheHoldSucceeds) {
  past_intro();
  run(5);
  hold_until_open();
  float left = ctrl->boot.window_left;
  run(12);
  EXPECT_FLOAT_EQ(ctrl->boot.window_left, left);
  EXPECT_TRUE(inbox->changes.empty());
}

TEST_F(Boot, MarkerBouncesBetweenItsLimits) {
  past_intro();
  press_hold();
  run(2.5);  // 100 units a second from 0: past 256 late in the third second
  Object* m = at("handui/btn_touch/touch");
  EXPECT_GT(m->local_position().y, 240.0f);
  EXPECT_LT(m->local_position().y, 258.0f);
  EXPECT_GT(ctrl->boot.marker_speed, 0);
  frames(20);
  EXPECT_LT(ctrl->boot.marker_speed, 0);
  EXPECT_LT(m->local_position().y, 258.0f);
  release_hold();
  frames(1);
}

TEST_F(Boot, PadLightsIndicatorsAndTheLastKeyOpensTheCode) {
  past_intro();
  hold_until_open();
  run(3.9);
  EXPECT_FALSE(active("授权"));
  run(0.2);
  ASSERT_TRUE(active("授权"));
  ASSERT_EQ(ctrl->boot.pad_lamps.size(), 6u);
  EXPECT_EQ(lit(), 0);
  // keys are not told apart: press the same key five times
  for (int i = 0; i < 5; ++i) ctrl->boot.pad_keys[4]->click();
  EXPECT_EQ(lit(), 5);
  EXPECT_FALSE(active("授权/Code"));
  ctrl->boot.pad_keys[8]->click();
  EXPECT_EQ(lit(), 6);
  EXPECT_TRUE(active("授权/Code"));
  ctrl->boot.pad_keys[0]->click();
  EXPECT_EQ(ctrl->boot.pad_presses, 5);
  EXPECT_EQ(lit(), 6);
}

TEST_F(Boot, TimelineFromTheLastKeyToTheMainView) {
  past_intro();
  hold_until_open();
  run(4.1);
  press_keys(6);  // p
  ASSERT_TRUE(active("授权/Code"));
  run(2.5);
  EXPECT_NEAR(ctrl->boot.code_scroll->value(), 0.5f, 0.02f);
  run(2.6);  // p + 5.1
  EXPECT_TRUE(ctrl->boot.code_done);
  EXPECT_NEAR(ctrl->boot.code_scroll->value(), 0.0f, 1e-3f);
  run(2.8);  // p + 7.9
  EXPECT_TRUE(active("授权"));
  EXPECT_FALSE(active("启动"));
  run(0.2);  // p + 8.1
  EXPECT_FALSE(active("授权"));
  EXPECT_TRUE(active("启动"));
  run(15.8);  // p + 23.9
  EXPECT_FALSE(ctrl->boot.started);
  run(0.2);  // p + 24.1
  EXPECT_TRUE(ctrl->boot.started);
  EXPECT_FALSE(active("启动"));
  EXPECT_TRUE(ctrl->boot.reveal_picture->object().active_in_scene());
  EXPECT_FALSE(active("730kMain"));
  run(1.0);  // p + 25.1
  EXPECT_TRUE(active("730kMain"));
  EXPECT_FALSE(active("ICON"));
  EXPECT_FALSE(active("Image"));
  EXPECT_TRUE(ctrl->boot.reveal_picture->object().active_in_scene());
  run(1.0);  // p + 26.1
  EXPECT_FALSE(ctrl->boot.reveal_picture->object().active_in_scene());
  EXPECT_TRUE(inbox->changes.empty());
}

// Cancel leads home from every stage after the intro; shown again, the boot is back at the hold
// with nothing of the abandoned attempt still running.
TEST_F(Boot, CancelFromEveryStageGoesHomeAndStartsOver) {
  past_intro();
  frames(1);  // the boot's first frame binds the cancel button
  struct Stage {
    const char* name;
    const char* shown;  // the panel that marks the stage
  } stages[] = {{"waiting", "handui"}, {"opened", nullptr}, {"authorization", "授权"},
                {"code", "授权/Code"}, {"starting", "启动"}};
  for (int s = 0; s < 5; ++s) {
    const Stage& st = stages[s];
    if (s >= 1) hold_until_open();
    if (s >= 2) run(4.1);
    if (s >= 3) press_keys(6);
    if (s >= 4) run(8.1);
    if (st.shown) {
      ASSERT_TRUE(active(st.shown)) << st.name;
    }
    EXPECT_EQ(ctrl->boot.opened, s >= 1) << st.name;
    inbox->changes.clear();
    ctrl->boot.btn_cancel_start->click();
    EXPECT_EQ(inbox->changes, std::vector<int>{0}) << st.name;
    EXPECT_FALSE(screen->active_self()) << st.name;

    screen->set_active(true);
    frames(1);
    EXPECT_EQ(scene->routine_count(), 0u) << st.name;  // no stage of the old attempt is pending
    EXPECT_TRUE(active("handui")) << st.name;
    for (const char* p : {"授权", "授权/Code", "启动", "730kMain"})
      EXPECT_FALSE(active(p)) << st.name << " " << p;
    EXPECT_FALSE(ctrl->boot.opened) << st.name;
    EXPECT_FALSE(ctrl->boot.started) << st.name;
    EXPECT_EQ(lit(), 0) << st.name;
    EXPECT_EQ(ctrl->boot.pad_presses, -1) << st.name;
    EXPECT_FLOAT_EQ(ctrl->boot.code_scroll->value(), 1.0f) << st.name;
    EXPECT_NEAR(ctrl->boot.window_left, 15.0f - kDt, 1e-4) << st.name;
  }
  // the last attempt, cancelled while starting, never finishes by itself
  run(10);
  EXPECT_FALSE(ctrl->boot.started);
  EXPECT_FALSE(active("启动"));
  EXPECT_FALSE(active("730kMain"));
}

TEST(BootStatus, LineTexts) {
  EXPECT_EQ(ComputerMainView::power_line(BatteryStatus::Charging), "该设备已经连接电源");
  for (BatteryStatus s : {BatteryStatus::Unknown, BatteryStatus::Discharging, BatteryStatus::NotCharging,
                          BatteryStatus::Full})
    EXPECT_EQ(ComputerMainView::power_line(s), "该设备未连接电源");
  struct { float level; const char* text; } levels[] = {
      {0.57f, "57%"}, {-1.0f, "100%"}, {1.0f, "100%"}, {0.0f, "0%"}, {0.051f, "5.1%"}};
  for (auto& l : levels) EXPECT_EQ(ComputerMainView::battery_line(l.level), l.text) << l.level;
  EXPECT_EQ(ComputerMainView::network_line(Reachability::None, "北京"), "未连接网络");
  EXPECT_EQ(ComputerMainView::network_line(Reachability::Carrier, "北京"), "已连接数据网络");
  EXPECT_EQ(ComputerMainView::network_line(Reachability::Lan, "北京"), "已连接北京二级通讯网");
  EXPECT_EQ(ComputerMainView::network_line(Reachability::Lan, ""), "已连接二级通讯网");
  EXPECT_EQ(ComputerMainView::progress_line(0.0f), ".00%");
  EXPECT_EQ(ComputerMainView::progress_line(0.5f), ".50%");
  EXPECT_EQ(ComputerMainView::progress_line(57.31f), "57.31%");
}

// A boot whose scene starts the computer as running.
struct Started : Boot {
  void SetUp() override {
    seed_first_run(store, true);
    device.set("battery", "0.57");
    device.set("battery-status", "charging");
    device.set("network", "lan");
    device.set("brightness", "0.8");
    device.set("model", "QZ-Model");
    device.set("id", "abc123");
    device.set("os", "TestOS 1");
    open(true);
    frames(2);
  }
  Button* btn(const char* path) { return at(path)->get<Button>(); }
};

TEST_F(Started, StatusLinesFollowTheDeviceEveryThreeSeconds) {
  EXPECT_TRUE(active("730kMain"));
  EXPECT_FALSE(active("handui"));
  EXPECT_EQ(ctrl->main_view.text_power->text, "该设备已经连接电源");
  EXPECT_EQ(ctrl->main_view.text_battery->text, "57%");
  EXPECT_EQ(ctrl->main_view.text_network->text, "已连接北京二级通讯网");
  EXPECT_FLOAT_EQ(ctrl->main_view.slider_brightness->value(), 0.8f);
  EXPECT_EQ(ctrl->main_view.text_model->text, "QZ-Model");
  EXPECT_EQ(ctrl->main_view.text_device_id->text, "abc123");
  EXPECT_EQ(ctrl->main_view.text_system->text, "TestOS 1");
  device.set("battery-status", "full");
  device.set("battery", "-1");
  device.set("network", "none");
  run(2.8);
  EXPECT_EQ(ctrl->main_view.text_battery->text, "57%");
  run(0.3);
  EXPECT_EQ(ctrl->main_view.text_power->text, "该设备未连接电源");
  EXPECT_EQ(ctrl->main_view.text_battery->text, "100%");
  EXPECT_EQ(ctrl->main_view.text_network->text, "未连接网络");
  store.del("CITYNAME");
  device.set("network", "lan");
  run(3);
  EXPECT_EQ(ctrl->main_view.text_network->text, "已连接二级通讯网");
}

TEST_F(Started, RefreshResumesWhenShownAgain) {
  screen->set_active(false);
  device.set("battery", "0.25");
  screen->set_active(true);
  frames(2);
  EXPECT_EQ(ctrl->main_view.text_battery->text, "25%");
}

TEST_F(Started, BrightnessSliderSetsTheDevice) {
  ctrl->main_view.slider_brightness->set_value(0.3f);
  EXPECT_FLOAT_EQ(device.brightness(), 0.3f);
}

TEST_F(Started, LookPlaneShowsExactlyOneView) {
  ASSERT_GE(ctrl->main_view.planet_views.size(), 3u);
  auto shown = [&] {
    std::vector<int> v;
    for (size_t i = 0; i < ctrl->main_view.planet_views.size(); ++i)
      if (ctrl->main_view.planet_views[i]->active_self()) v.push_back(static_cast<int>(i));
    return v;
  };
  EXPECT_EQ(shown(), std::vector<int>{0});
  ctrl->main_view.LookPlane(2);
  EXPECT_EQ(shown(), std::vector<int>{2});
  ctrl->main_view.LookPlane(2);
  EXPECT_EQ(shown(), std::vector<int>{2});
  btn("730kMain/btn_plane1")->click();
  EXPECT_EQ(shown(), std::vector<int>{1});
  ctrl->main_view.LookPlane(-1);
  EXPECT_TRUE(shown().empty());
}

TEST_F(Started, MissionsShowTheirDetails) {
  ctrl->main_view.LookPlane(1);
  frames(1);  // the mission buttons' first frame
  EXPECT_FALSE(ctrl->main_view.mission_accept->active_self());
  Object* m0 = at("730kMain/views/任务/mission0");
  Object* m3 = at("730kMain/views/任务/mission3");
  ASSERT_TRUE(m0 && m3);
  auto* i3 = m3->get<MissionButton>();
  EXPECT_EQ(i3->missionName, m3->get<Button>()->label());
  EXPECT_FALSE(i3->missionValue.empty());
  m0->get<Button>()->click();
  m3->get<Button>()->click();
  EXPECT_TRUE(ctrl->main_view.mission_accept->active_self());
  EXPECT_EQ(ctrl->main_view.text_mission_name->text, i3->missionName);
  EXPECT_EQ(ctrl->main_view.text_mission_description->text, i3->missionValue);
  EXPECT_EQ(ctrl->main_view.img_mission->sprite, i3->_sprite);
  ctrl->main_view.mission_accept->get<Button>()->click();
  EXPECT_EQ(inbox->alerts, std::vector<std::string>{"任务系统制作中...."});
}

TEST_F(Started, UploadRunsThroughItsStages) {
  ctrl->main_view.DigitalLifeStart();
  EXPECT_TRUE(ctrl->main_view.upload_handshake->active_self());
  Text* hs = ctrl->main_view.upload_handshake->find("进度/Text")->get<Text>();
  EXPECT_EQ(hs->text, "握手协议进行中...");
  ctrl->main_view.DigitalLifeStart();
  EXPECT_EQ(inbox->alerts, std::vector<std::string>{"数字生命正在上传！"});
  run(3.05);
  EXPECT_EQ(hs->text, "握 手 协 议 完 成");
  run(2.0);
  EXPECT_FALSE(ctrl->main_view.upload_handshake->active_self());
  ASSERT_TRUE(ctrl->main_view.upload_prompt->active_self());
  EXPECT_EQ(ctrl->main_view.text_upload->text, ".00%");
  ctrl->main_view.upload_prompt->find("btn_ok")->get<Button>()->click();
  EXPECT_TRUE(ctrl->main_view.upload_progress->active_self());
  run(2);
  EXPECT_FALSE(ctrl->main_view.btn_upload_done->interactable);
  // the text follows the value the slider had when the frame began
  float v = ctrl->main_view.slider_upload->value();
  frames(1);
  EXPECT_EQ(ctrl->main_view.text_upload->text, ComputerMainView::progress_line(v));
  run(2.1);
  EXPECT_FLOAT_EQ(ctrl->main_view.slider_upload->value(), 100.0f);
  EXPECT_TRUE(ctrl->main_view.btn_upload_done->interactable);
  EXPECT_EQ(ctrl->main_view.text_upload->text, "数字生命已上传，可进入数字世界(制作中...)");
  ctrl->main_view.btn_upload_done->click();
  EXPECT_FALSE(ctrl->main_view.upload_progress->active_self());
  EXPECT_FALSE(ctrl->main_view.uploading);
  EXPECT_FLOAT_EQ(ctrl->main_view.slider_upload->value(), 0.0f);
}

TEST_F(Started, CancelOnPromptOrProgressReturnsToIdle) {
  // each panel closed by its 取消 and by Esc, which must do the same
  struct Case {
    const char* panel;
    bool by_key;
  };
  for (Case c : {Case{"life2", false}, Case{"life2", true}, Case{"life3", false}, Case{"life3", true}}) {
    SCOPED_TRACE(std::string(c.panel) + (c.by_key ? " by Esc" : " by 取消"));
    ctrl->main_view.DigitalLifeStart();
    run(5.1);
    ASSERT_TRUE(ctrl->main_view.upload_prompt->active_self());
    Object* from = ctrl->main_view.upload_prompt;
    if (std::string(c.panel) == "life3") {
      ctrl->main_view.upload_prompt->find("btn_ok")->get<Button>()->click();
      run(1);
      from = ctrl->main_view.upload_progress;
    }
    if (c.by_key) {
      scene->push_key({Key::Escape});
      frames(1);
    } else {
      from->find("btn_cencel")->get<Button>()->click();
    }
    EXPECT_FALSE(ctrl->main_view.uploading);
    EXPECT_FALSE(ctrl->main_view.upload_prompt->active_self());
    EXPECT_FALSE(ctrl->main_view.upload_progress->active_self());
    run(4.5);  // a stopped progress tween does not come back
    EXPECT_FLOAT_EQ(ctrl->main_view.slider_upload->value(), 0.0f);
    EXPECT_FALSE(ctrl->main_view.upload_progress->active_self());
  }
  EXPECT_TRUE(inbox->alerts.empty());
}

TEST_F(Started, EscDuringTheHandshakeAbandonsTheUpload) {
  ctrl->main_view.DigitalLifeStart();
  run(1);
  scene->push_key({Key::Escape});
  frames(1);
  EXPECT_FALSE(ctrl->main_view.uploading);
  EXPECT_FALSE(ctrl->main_view.upload_handshake->active_self());
  run(5);  // its pending steps do not bring the prompt up later
  EXPECT_FALSE(ctrl->main_view.upload_prompt->active_self());
  ctrl->main_view.DigitalLifeStart();
  EXPECT_TRUE(inbox->alerts.empty());
  EXPECT_TRUE(ctrl->main_view.upload_handshake->active_self());
}

}  // namespace
}  // namespace qz
