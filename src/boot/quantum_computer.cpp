#include "boot/quantum_computer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "boot/boot_intro.hpp"
#include "engine/core/input.hpp"
#include "engine/core/log.hpp"
#include "engine/core/scene.hpp"
#include "engine/text/datetime.hpp"
#include "engine/text/format.hpp"

namespace qz {

namespace {

template <class T>
T* widget(Object* o) {
  return o ? o->get<T>() : nullptr;
}

void show(Object* o, bool on) {
  if (o) o->set_active(on);
}

}  // namespace

QuantumComputer::QuantumComputer() {
  field("text_time", text_time);
  field("_img730k", _img730k);
  field("btn_pas", btn_pas);
  field("img_pas", img_pas);
  field("btn_sencleStart", btn_sencleStart);
  field("text_startTimer", text_startTimer);
  field("text_startInfo", text_startInfo);
  field("handui", handui);
  field("shouquanUI", shouquanUI);
  field("codeUI", codeUI);
  field("startAniUI", startAniUI);
  field("_730kMain", _730kMain);
  field("ICON", ICON);
  field("loadingImg", loadingImg);
  field("touch", touch);
  field("codeValue", codeValue);
  field("holdProgress", holdProgress);
  field("text_batType", text_batType);
  field("text_batValue", text_batValue);
  field("text_netType", text_netType);
  field("text_sysInfo1", text_sysInfo1);
  field("text_sysInfo2", text_sysInfo2);
  field("text_sysInfo3", text_sysInfo3);
  field("text_missionName", text_missionName);
  field("text_missionValue", text_missionValue);
  field("img_mission", img_mission);
  field("slider_sun", slider_sun);
  field("planeValue", planeValue);
  field("missionBtn", missionBtn);
  field("life1", life1);
  field("life2", life2);
  field("life3", life3);
  field("slider_digitalLifeValue", slider_digitalLifeValue);
  field("text_digitalLifeValue", text_digitalLifeValue);
  field("btn_digitalLifeOk", btn_digitalLifeOk);
  scalar("isStart", isStart);
  scalar("touchTime", touchTime);
  scalar("startTimer", startTimer);
  scalar("touchSpeed", touchSpeed);
  scalar("codeValueNum", codeValueNum);
  scalar("isOpen", isOpen);
  scalar("codeIsEnd", codeIsEnd);
  scalar("passCount", passCount);
  scalar("digitalLifeing", digitalLifeing);
}

GameInfo& QuantumComputer::info() {
  if (!gameInfo) gameInfo.emplace(store_of(scene()));
  return *gameInfo;
}

// ---- status texts ----

std::string_view QuantumComputer::power_line(BatteryStatus s) {
  return s == BatteryStatus::Charging ? "该设备已经连接电源" : "该设备未连接电源";
}

std::string QuantumComputer::battery_line(float level) {
  // the platform answers -1 when it cannot tell, which reads as a full battery
  return format_general(std::fabs(level) * 100.0f) + "%";
}

std::string QuantumComputer::network_line(Reachability r, const std::string& city) {
  std::string out;
  network_line_into(out, r, city);
  return out;
}

void QuantumComputer::network_line_into(std::string& out, Reachability r, std::string_view city) {
  switch (r) {
    case Reachability::None: break;
    case Reachability::Carrier: out.assign("已连接数据网络"); return;
    case Reachability::Lan: out.assign("已连接").append(city).append("二级通讯网"); return;
  }
  out.assign("未连接网络");
}

std::string QuantumComputer::progress_line(float value) { return format_pattern(value, ".00") + "%"; }

// ---- lifecycle ----

void QuantumComputer::FindObj() {
  Object& me = object();
  handui = me.find("handui");
  text_startTimer = widget<Text>(me.find("handui/text_timer"));
  text_startInfo = widget<Text>(me.find("Text_info"));
  shouquanUI = me.find("授权");
  codeUI = shouquanUI ? shouquanUI->find("Code") : nullptr;
  startAniUI = me.find("启动");
  _730kMain = me.find("730kMain");
  ICON = me.find("ICON");
  loadingImg = me.find("Image");
  touch = handui ? handui->find("btn_touch/touch") : nullptr;
  holdProgress = handui ? widget<Image>(handui->find("btn_touch/progress")) : nullptr;
  codeValue = codeUI ? widget<Scrollbar>(codeUI->find("Scrollbar Vertical")) : nullptr;

  life1 = me.find("730kMain/剩余进度");
  life2 = me.find("730kMain/上传数据提示框");
  life3 = me.find("730kMain/剩余进度2");
  slider_digitalLifeValue = life3 ? life3->get_in_children<Slider>(true) : nullptr;
  text_digitalLifeValue =
      slider_digitalLifeValue ? slider_digitalLifeValue->object().get_in_children<Text>(true) : nullptr;
  btn_digitalLifeOk = life3 ? widget<Button>(life3->find("btn_ok")) : nullptr;
  Button* promptOk = life2 ? widget<Button>(life2->find("btn_ok")) : nullptr;
  promptCancel_ = life2 ? widget<Button>(life2->find("btn_cencel")) : nullptr;
  progressCancel_ = life3 ? widget<Button>(life3->find("btn_cencel")) : nullptr;

  if (!found_once_) {
    found_once_ = true;
    if (promptOk)
      promptOk->add_listener([this] {
        show(life3, true);
        show(life2, false);
        if (slider_digitalLifeValue) progress_tween_ = tween_value(*slider_digitalLifeValue, 100.0f, 4.0f);
      });
    if (promptCancel_)
      promptCancel_->add_listener([this] {
        digitalLifeing = false;
        show(life2, false);
        if (life3_) stop(life3_);
        life3_ = 0;
        progress_tween_.kill();
        if (slider_digitalLifeValue) slider_digitalLifeValue->set_value(0.0f);
      });
    if (btn_digitalLifeOk) btn_digitalLifeOk->add_listener([this] { EndUpload(); });
    if (progressCancel_) progressCancel_->add_listener([this] { EndUpload(); });
  } else if (digitalLifeing) {
    // an upload left half-way ended with its routines; without this it would refuse every
    // later start
    EndUpload();
  }
  show(life1, false);
  show(life2, false);
  show(life3, false);
}

void QuantumComputer::EndUpload() {
  show(life3, false);
  show(life1, false);
  show(life2, false);
  digitalLifeing = false;
  for (RoutineId* r : {&life2_, &life3_}) {
    if (*r) stop(*r);
    *r = 0;
  }
  progress_tween_.kill();
  if (slider_digitalLifeValue) slider_digitalLifeValue->set_value(0.0f);
}

bool QuantumComputer::CancelUploadByKey() {
  auto open = [](Object* o) { return o && o->active_in_scene(); };
  auto press = [](Button* b) {
    if (!b || !b->active_and_enabled() || !b->interactable) return false;
    b->click();  // as a tap would, its sound included
    return true;
  };
  if (open(life3)) {
    if (!press(progressCancel_)) EndUpload();
  } else if (open(life2)) {
    if (!press(promptCancel_)) EndUpload();
  } else if (open(life1)) {
    // the handshake has no button of its own; Esc abandons the upload as 取消 would later
    EndUpload();
  } else {
    return false;
  }
  return true;
}

void QuantumComputer::on_create() {
  info();
  FindObj();
  _animator = object().get<BootIntro>();
  if (isStart) {
    if (_animator) _animator->set_enabled(false);
    StartCheck(0.0f);
    show(_730kMain, true);
    show(handui, false);
    show(ICON, false);
    show(loadingImg, false);
  } else {
    if (_animator) _animator->set_enabled(true);
    set_enabled(false);  // the intro switches the boot on when it has played
    show(_730kMain, false);
    show(ICON, true);
    show(loadingImg, true);
  }
  FillSystemLines();
  if (missionBtn) {
    if (auto* b = missionBtn->get<Button>())
      b->add_listener([this] { object().send_upwards("Alert", std::string("任务系统制作中....")); });
    missionBtn->set_active(false);
  }
  if (slider_sun)
    slider_sun->add_listener([this](float v) {
      if (DeviceFacts* d = scene().services().device) d->set_brightness(v);
    });
}

void QuantumComputer::on_show() {
  if (isStart) {
    FindObj();
    // a screen left during the reveal comes back revealed
    show(_730kMain, true);
    show(handui, false);
    show(ICON, false);
    show(loadingImg, false);
    if (_img730k) _img730k->object().set_active(false);
    // hiding ended the refresh; the lines must not go stale
    if (!running(check_)) StartCheck(0.0f);
    return;
  }
  Reset();
}

void QuantumComputer::Reset() {
  FindObj();
  codeIsEnd = false;
  // every attempt gets the hold area back, also after one that timed out: hiding it for good
  // would only ever bounce the user home
  show(handui, true);
  if (text_startInfo) text_startInfo->text = "请在倒计时结束前按住启动区域 3 秒";
  isOpen = false;
  touchTime = 0;
  startTimer = kWindowSeconds;
  show(shouquanUI, false);
  show(codeUI, false);
  show(touch, false);
  show(startAniUI, false);
  passCount = -1;
  for (Image* i : img_pas)
    if (i) i->set_enabled(false);
  if (codeValue) codeValue->set_value(1.0f);
  codeValueNum = 1;
  if (text_startTimer) text_startTimer->text = format_pattern(startTimer, "0");
}

void QuantumComputer::on_first_frame() {
  if (btn_sencleStart) {
    btn_sencleStart->add_listener([this] {
      object().send_upwards("ChangeUI", 0);
      object().set_active(false);
    });
    btn_sencleStart->interactable = true;
  }
  for (Button* b : btn_pas)
    if (b) b->add_listener([this] { PassBtn(); });
}

void QuantumComputer::on_frame(float dt) {
  // written in place: the clock's text keeps its room from frame to frame
  if (text_time) format_datetime_default_into(text_time->text, scene().now(), scene().services().culture);

  if (!isOpen && !isStart) {
    startTimer -= dt;
    if (text_startTimer) text_startTimer->text = format_pattern(startTimer, "0");
    if (startTimer <= 0) {
      show(handui, false);
      if (text_startInfo) text_startInfo->text = "授权已超时，启动失败，数据回滚中...";
    }
    if (startTimer <= -2 && text_startInfo) text_startInfo->text = "即将退出730K";
    // repeated each frame until the router has taken us away
    if (startTimer <= -4) object().send_upwards("ChangeUI", 0);
  }

  if (holdProgress) holdProgress->fill = std::clamp(touchTime / kHoldSeconds, 0.0f, 1.0f);

  if (codeUI && codeUI->active_in_scene() && !codeIsEnd && !isStart) {
    codeValueNum -= 0.2f * dt;
    if (codeValue) codeValue->set_value(codeValueNum);
    if (codeValueNum <= 0) {
      codeIsEnd = true;
      start(StartStartAniUI());
    }
  }

  if (digitalLifeing && slider_digitalLifeValue) {
    if (slider_digitalLifeValue->value() >= 100.0f) {
      if (text_digitalLifeValue) text_digitalLifeValue->text = "数字生命已上传，可进入数字世界(制作中...)";
      if (btn_digitalLifeOk) btn_digitalLifeOk->interactable = true;
    } else if (text_digitalLifeValue) {
      text_digitalLifeValue->text = progress_line(slider_digitalLifeValue->value());
    }
  }
}

// ---- the hold ----

void QuantumComputer::Touch() {
  show(touch, true);
  touchTime += scene().dt();
  if (touchTime >= kHoldSeconds && !isOpen) {
    log_line("730k is start");
    isOpen = true;
    show(handui, false);
    if (text_startInfo) text_startInfo->text = "智能量子计算机730K已成功开启，请稍等...";
    start(ShouQuanStart());
  }
  if (!touch) return;
  Vec3 lp = touch->local_position();
  if (lp.y > 256) touchSpeed = -std::fabs(touchSpeed);
  if (lp.y < -200) touchSpeed = std::fabs(touchSpeed);
  Vec3 up = touch->local_rotation() * Vec3(0, 1, 0);
  touch->set_local_position(lp + up * (touchSpeed * scene().dt()));
}

void QuantumComputer::TouchUp() {
  touchTime = 0;
  show(touch, false);
}

Routine QuantumComputer::ShouQuanStart() {
  co_await wait_seconds(4.0f);
  show(shouquanUI, true);
}

// ---- the pad ----

void QuantumComputer::PassBtn() {
  const int n = static_cast<int>(img_pas.size());
  if (n == 0) {
    show(codeUI, true);
    return;
  }
  ++passCount;
  if (passCount < n - 1) {
    if (Image* i = img_pas[static_cast<size_t>(passCount)]) i->set_enabled(true);
  } else {
    passCount = n - 1;
    if (Image* i = img_pas.back()) i->set_enabled(true);
    show(codeUI, true);
  }
}

bool QuantumComputer::on_key(const KeyEvent& k) {
  if (k.key == Key::Escape && !k.ctrl && CancelUploadByKey()) return true;
  int d = key_digit(k.key);
  if (d < 0 || k.ctrl || !shouquanUI || !shouquanUI->active_in_scene()) return false;
  // the key with that label, pressed as a tap would (its sound included); a digit the pad does
  // not show still counts, since the keys are not told apart
  for (Button* b : btn_pas)
    if (b && b->label() == std::to_string(d) && b->active_and_enabled() && b->interactable) {
      b->click();
      return true;
    }
  PassBtn();
  return true;
}

// ---- start and reveal ----

Routine QuantumComputer::StartStartAniUI() {
  co_await wait_seconds(3.0f);
  show(startAniUI, true);
  show(shouquanUI, false);
  codeIsEnd = false;
  codeValueNum = 1;
  start(StartAniEnd());
}

Routine QuantumComputer::StartAniEnd() {
  co_await wait_seconds(16.0f);
  show(startAniUI, false);
  StartCheck(0.0f);
  isStart = true;
  start(Img730KLoad());
  if (_img730k) {
    _img730k->object().set_active(true);
    tween_alpha(*_img730k, 1.0f, 0.5f);
  }
}

Routine QuantumComputer::Img730KLoad() {
  co_await wait_seconds(1.0f);
  show(_730kMain, true);
  show(ICON, false);
  show(loadingImg, false);
  if (_img730k) tween_alpha(*_img730k, 0.0f, 1.0f);
  start(DisenableImg730());
}

Routine QuantumComputer::DisenableImg730() {
  co_await wait_seconds(1.0f);
  if (_img730k) _img730k->object().set_active(false);
}

// ---- main view ----

void QuantumComputer::FillSystemLines() {
  DeviceFacts* d = scene().services().device;
  if (!d) return;
  if (text_sysInfo1) text_sysInfo1->text = d->model();
  if (text_sysInfo2) text_sysInfo2->text = d->unique_id();
  if (text_sysInfo3) text_sysInfo3->text = d->os();
}

void QuantumComputer::StartCheck(float first_wait) {
  if (running(check_)) stop(check_);
  check_ = start(CheckValue(first_wait));
}

void QuantumComputer::RefreshStatus() {
  DeviceFacts* d = scene().services().device;
  if (!d) return;
  if (slider_sun) slider_sun->set_value(d->brightness(), false);
  if (text_batType) text_batType->text = power_line(d->battery_status());
  if (text_batValue) text_batValue->text = battery_line(d->battery_level());
  // in place: the refresh runs every few seconds while the view is open
  if (text_netType) network_line_into(text_netType->text, d->network(), info().GetStr(info().cityName));
}

Routine QuantumComputer::CheckValue(float _time) {
  float wait = _time;
  for (;;) {
    co_await wait_seconds(wait);
    RefreshStatus();
    wait = 3.0f;
  }
}

void QuantumComputer::ChangeMission(const std::string& _name, const std::string& _value,
                              std::shared_ptr<Sprite> _sprite) {
  show(missionBtn, true);
  if (img_mission) {
    img_mission->sprite = std::move(_sprite);
    img_mission->solid = false;
  }
  if (text_missionName) text_missionName->text = _name;
  if (text_missionValue) text_missionValue->text = _value;
}

void QuantumComputer::LookPlane(int _id) {
  for (size_t i = 0; i < planeValue.size(); ++i)
    if (planeValue[i]) planeValue[i]->set_active(static_cast<int>(i) == _id);
}

void QuantumComputer::DigitalLifeStart() {
  if (digitalLifeing) {
    object().send_upwards("Alert", std::string("数字生命正在上传！"));
    return;
  }
  show(life1, true);
  digitalLifeing = true;
  Text* handshake = nullptr;
  if (Object* bar = life1 ? life1->find("进度") : nullptr) {
    if (auto* img = bar->get<Image>()) {
      img->fill = 0.0f;
      tween_fill(*img, 1.0f, 2.0f);
    }
    handshake = bar->get_in_children<Text>(true);
  }
  if (handshake) handshake->text = "握手协议进行中...";
  life2_ = start(DigitalLife2(handshake));
  if (btn_digitalLifeOk) btn_digitalLifeOk->interactable = false;
}

Routine QuantumComputer::DigitalLife2(Text* t) {
  co_await wait_seconds(3.0f);
  life2_ = 0;
  if (t) t->text = "握 手 协 议 完 成";
  life3_ = start(DigitalLife3());
}

Routine QuantumComputer::DigitalLife3() {
  co_await wait_seconds(2.0f);
  life3_ = 0;
  if (slider_digitalLifeValue) {
    slider_digitalLifeValue->set_value(0.0f);
    if (text_digitalLifeValue) text_digitalLifeValue->text = progress_line(slider_digitalLifeValue->value());
  }
  show(life1, false);
  show(life2, true);
}

}  // namespace qz
