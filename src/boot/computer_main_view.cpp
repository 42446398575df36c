/*
 * Fills the status texts of the screen's main panel, shows the chosen mission or planet, and plays
 * out an upload whose progress is only a slider animation. The upload is a chain:
 * DigitalLifeStart() starts the handshake routine, which starts the prompt routine; the prompt's
 * OK button then starts the slider tween, and step() turns the slider's value into text and
 * unlocks the final button. The uploading flag spans the whole chain and refuses a second start.
 * find() has to run before the upload, as it looks up the panels and wires their buttons.
 */
#include "boot/computer_main_view.hpp"

#include <cmath>

#include "boot/scene_parts.hpp"
#include "engine/core/scene.hpp"
#include "engine/text/format.hpp"

namespace qz {

using boot_parts::show;
using boot_parts::widget;

// ---- status texts ----

std::string_view ComputerMainView::power_line(BatteryStatus s) {
  return s == BatteryStatus::Charging ? "该设备已经连接电源" : "该设备未连接电源";
}

// The level is a fraction, so 0.5 is shown as 50%.
std::string ComputerMainView::battery_line(float level) {
  // the platform answers -1 when it cannot tell, which reads as a full battery
  return format_general(std::fabs(level) * 100.0f) + "%";
}

std::string ComputerMainView::network_line(Reachability r, const std::string& city) {
  std::string out;
  network_line_into(out, r, city);
  return out;
}

// Overwrites out in place so its storage can be reused. The city must not be a view into out,
// because assign() replaces the contents before the city is appended.
void ComputerMainView::network_line_into(std::string& out, Reachability r, std::string_view city) {
  switch (r) {
    case Reachability::None: break;
    case Reachability::Carrier: out.assign("已连接数据网络"); return;
    case Reachability::Lan: out.assign("已连接").append(city).append("二级通讯网"); return;
  }
  // None ends up here, and so would a value outside the listed cases; the other two cases have
  // already returned.
  out.assign("未连接网络");
}

std::string ComputerMainView::progress_line(float value) { return format_pattern(value, ".00") + "%"; }

// ---- parts ----

void ComputerMainView::find(Object& me) {
  // Each call looks the parts up again and replaces what the pointers held, with null where a
  // lookup fails. The lookups below depend on one another: without the progress panel, its slider,
  // text and buttons are null too.
  panel = me.find("730kMain");
  upload_handshake = me.find("730kMain/剩余进度");
  upload_prompt = me.find("730kMain/上传数据提示框");
  upload_progress = me.find("730kMain/剩余进度2");
  slider_upload = upload_progress ? upload_progress->get_in_children<Slider>(true) : nullptr;
  text_upload = slider_upload ? slider_upload->object().get_in_children<Text>(true) : nullptr;
  btn_upload_done = upload_progress ? widget<Button>(upload_progress->find("btn_ok")) : nullptr;
  Button* prompt_ok = upload_prompt ? widget<Button>(upload_prompt->find("btn_ok")) : nullptr;
  prompt_cancel_ = upload_prompt ? widget<Button>(upload_prompt->find("btn_cencel")) : nullptr;
  progress_cancel_ = upload_progress ? widget<Button>(upload_progress->find("btn_cencel")) : nullptr;

  // Listeners are added on the first call only, since a second set would run every handler twice.
  // They capture this and read the members when pressed, so they follow pointers renewed by later
  // calls.
  if (!found_once_) {
    found_once_ = true;
    if (prompt_ok)
      prompt_ok->add_listener([this] {
        show(upload_progress, true);
        show(upload_prompt, false);
        // The handle is kept so that a cancel can stop the tween; step() only watches the slider
        // it moves.
        if (slider_upload) progress_tween_ = tween_value(*slider_upload, 100.0f, 4.0f);
      });
    if (prompt_cancel_)
      prompt_cancel_->add_listener([this] {
        uploading = false;
        show(upload_prompt, false);
        if (prompt_) host_.stop(prompt_);
        prompt_ = 0;
        progress_tween_.kill();
        if (slider_upload) slider_upload->set_value(0.0f);
      });
    if (btn_upload_done) btn_upload_done->add_listener([this] { EndUpload(); });
    if (progress_cancel_) progress_cancel_->add_listener([this] { EndUpload(); });
  } else if (uploading) {
    // an upload left half-way ended with its routines; without this it would refuse every
    // later start
    EndUpload();
  }
  show(upload_handshake, false);
  show(upload_prompt, false);
  show(upload_progress, false);
}

void ComputerMainView::show_panel(bool on) { show(panel, on); }

// Call this once: it adds listeners, and a second call would add them again. The mission button
// stays hidden until ChangeMission() shows it.
void ComputerMainView::create() {
  FillSystemLines();
  if (mission_accept) {
    if (auto* b = mission_accept->get<Button>())
      b->add_listener([this] { host_.object().send_upwards("Alert", std::string("任务系统制作中....")); });
    mission_accept->set_active(false);
  }
  if (slider_brightness)
    slider_brightness->add_listener([this](float v) {
      if (DeviceFacts* d = host_.scene().services().device) d->set_brightness(v);
    });
}

void ComputerMainView::step() {
  if (uploading && slider_upload) {
    // At 100 the final button becomes pressable. The uploading flag stays set until that button
    // runs EndUpload(), so this branch repeats each frame until then.
    if (slider_upload->value() >= 100.0f) {
      if (text_upload) text_upload->text = "数字生命已上传，可进入数字世界(制作中...)";
      if (btn_upload_done) btn_upload_done->interactable = true;
    } else if (text_upload) {
      text_upload->text = progress_line(slider_upload->value());
    }
  }
}

// ---- the status lines ----

void ComputerMainView::FillSystemLines() {
  DeviceFacts* d = host_.scene().services().device;
  if (!d) return;
  if (text_model) text_model->text = d->model();
  if (text_device_id) text_device_id->text = d->unique_id();
  if (text_system) text_system->text = d->os();
}

void ComputerMainView::start_refresh(float first_wait) {
  // The old loop is stopped first, because Refresh() never returns by itself and two loops would
  // otherwise run side by side.
  if (host_.running(refresh_)) host_.stop(refresh_);
  refresh_ = host_.start(Refresh(first_wait));
}

bool ComputerMainView::refreshing() const { return host_.running(refresh_); }

void ComputerMainView::RefreshStatus() {
  DeviceFacts* d = host_.scene().services().device;
  if (!d) return;
  if (slider_brightness) slider_brightness->set_value(d->brightness(), false);
  if (text_power) text_power->text = power_line(d->battery_status());
  if (text_battery) text_battery->text = battery_line(d->battery_level());
  // in place: the refresh runs every few seconds while the view is open
  if (text_network && info_) network_line_into(text_network->text, d->network(), info_->GetStr(info_->cityName));
}

// Only the first wait is the caller's: with first_wait 0 the lines are refreshed after a zero
// wait, then with 3 s between passes. The loop lasts until its routine is stopped.
Routine ComputerMainView::Refresh(float first_wait) {
  float wait = first_wait;
  for (;;) {
    co_await wait_seconds(wait);
    RefreshStatus();
    wait = 3.0f;
  }
}

// ---- missions and planets ----

void ComputerMainView::ChangeMission(const std::string& name, const std::string& description,
                                     std::shared_ptr<Sprite> picture) {
  show(mission_accept, true);
  if (img_mission) {
    img_mission->sprite = std::move(picture);
    img_mission->solid = false;
  }
  if (text_mission_name) text_mission_name->text = name;
  if (text_mission_description) text_mission_description->text = description;
}

// The id is an index into planet_views. One outside the range, such as -1, matches nothing and
// hides them all.
void ComputerMainView::LookPlane(int id) {
  for (size_t i = 0; i < planet_views.size(); ++i)
    if (planet_views[i]) planet_views[i]->set_active(static_cast<int>(i) == id);
}

// ---- the digital-life upload ----

void ComputerMainView::DigitalLifeStart() {
  if (uploading) {
    host_.object().send_upwards("Alert", std::string("数字生命正在上传！"));
    return;
  }
  show(upload_handshake, true);
  // Set before the routines run, so that a second start during the handshake is refused above.
  uploading = true;
  Text* handshake = nullptr;
  if (Object* bar = upload_handshake ? upload_handshake->find("进度") : nullptr) {
    if (auto* img = bar->get<Image>()) {
      img->fill = 0.0f;
      tween_fill(*img, 1.0f, 2.0f);
    }
    handshake = bar->get_in_children<Text>(true);
  }
  if (handshake) handshake->text = "握手协议进行中...";
  // The routine starts even when the label was not found. It keeps the raw label pointer across
  // its wait, so the label must live at least until the wait ends or the routine is stopped.
  handshake_ = host_.start(FinishHandshake(handshake));
  // Stays locked until step() sees the slider at 100.
  if (btn_upload_done) btn_upload_done->interactable = false;
}

Routine ComputerMainView::FinishHandshake(Text* t) {
  co_await wait_seconds(3.0f);
  // Zero means no routine is pending. The id is cleared once the wait is over, so EndUpload()
  // won't try to stop a routine that has moved on; AskToUpload() does the same with its own.
  handshake_ = 0;
  if (t) t->text = "握 手 协 议 完 成";
  prompt_ = host_.start(AskToUpload());
}

Routine ComputerMainView::AskToUpload() {
  co_await wait_seconds(2.0f);
  prompt_ = 0;
  // Progress is reset before the prompt opens, 5 s after the start (3 s of handshake, then 2 s
  // here), so the progress panel doesn't open with an earlier run's value.
  if (slider_upload) {
    slider_upload->set_value(0.0f);
    if (text_upload) text_upload->text = progress_line(slider_upload->value());
  }
  show(upload_handshake, false);
  show(upload_prompt, true);
}

// The common way out of every stage, whether finished or abandoned. It can run at any point of the
// chain, since ids that are zero are skipped.
void ComputerMainView::EndUpload() {
  show(upload_progress, false);
  show(upload_handshake, false);
  show(upload_prompt, false);
  uploading = false;
  for (RoutineId* r : {&handshake_, &prompt_}) {
    if (*r) host_.stop(*r);
    *r = 0;
  }
  // Killed before the slider is zeroed, or the tween could go on moving it away from 0.
  progress_tween_.kill();
  if (slider_upload) slider_upload->set_value(0.0f);
}

bool ComputerMainView::cancel_upload_by_key() {
  auto open = [](Object* o) { return o && o->active_in_scene(); };
  auto press = [](Button* b) {
    if (!b || !b->active_and_enabled() || !b->interactable) return false;
    b->click();  // as a tap would, its sound included
    return true;
  };
  // The latest stage is checked first. Where a panel's cancel button is missing, disabled or not
  // interactable, EndUpload() does the work directly, so the key is still consumed.
  if (open(upload_progress)) {
    if (!press(progress_cancel_)) EndUpload();
  } else if (open(upload_prompt)) {
    if (!press(prompt_cancel_)) EndUpload();
  } else if (open(upload_handshake)) {
    // the handshake has no button of its own; Esc abandons the upload as 取消 would later
    EndUpload();
  } else {
    return false;
  }
  return true;
}

}  // namespace qz
