/*
 * Runs the engine control screen by turning slider moves, switch presses and stick input into
 * readings, flame sizes, colours, sounds and camera placement. on_create looks up widgets and
 * hooks the listeners, and it relies on fields that were bound beforehand. The slider goes through
 * EngineHeightSlider and the switches through EngineCon, which recounts the engines that are off;
 * on_frame works out the thrust from that count and the flame's present size. canCon holds the
 * switches back after a shutdown until RestartOk, and isReset holds the tilt back while the bank
 * turns upright.
 */
#include "devices/engine_control.hpp"

#include <algorithm>
#include <cmath>

#include "devices/device_kit.hpp"
#include "engine/core/scene.hpp"
#include "engine/space/camera.hpp"
#include "engine/text/format.hpp"

namespace qz {

namespace {

// Accepts a null base, so on_create can pass restart_dialog straight in without checking that the
// dialog was found.
Text* text_at(Object* base, const char* path) {
  if (!base) return nullptr;
  Object* o = base->find(path);
  return o ? o->get<Text>() : nullptr;
}

Image* image_of(Button* b) {
  if (!b) return nullptr;
  if (auto* img = dynamic_cast<Image*>(b->target)) return img;
  return b->object().get<Image>();
}

// Sprites are matched by name, not by pointer. A missing image or sprite on either side counts as
// no match.
bool shows(Image* img, const std::shared_ptr<Sprite>& s) {
  return img && img->sprite && s && img->sprite->name == s->name;
}

}  // namespace

// Expects an angle from 0 to 360. Up to 15 and from 345 upwards pass through; 200 becomes 15 and
// 340 becomes 345.
float clamp_tilt_angle(float a) {
  if (a < 15.0f) return a;
  if (a < 330.0f) return 15.0f;
  if (a <= 345.0f) return 345.0f;
  return a;
}

// Input must come from clamp_tilt_angle: 10 stays 10, while 350 gives -(360 - 350) = -10.
float signed_tilt(float c) { return c <= 15.0f ? c : -(360.0f - c); }

// The flame scale is 1.5 times the slider value, so dividing by 1.5 and by 10 gives the power as a
// fraction. Each engine that is off then takes away a seventh: scale 7.5 with 3 off gives 0.5 *
// 150 / 7 * 4 = 42.86, shown as 42. Seven off gives 0.
int engine_thrust(float s, int close_count) {
  float v = s / 1.5f / 10.0f * 150.0f / 7.0f * static_cast<float>(7 - close_count);
  return static_cast<int>(v);  // truncated toward zero
}

// The strings are the names that bind() uses when the screen is built, so they must keep their
// exact spelling even where the member is called something else.
EngineControl::EngineControl() {
  field("img_engineValue", img_engineValue);
  field("slider_englineValue", slider_power);
  field("text_slider", text_slider);
  field("text_engineValue", text_engineValue);
  field("text_pos", text_pos);
  field("text_code", text_code);
  field("text_money", text_money);
  field("text_enginerRot", text_engine_tilt);
  field("text_engineInfoValue", text_engineInfoValue);
  field("btn_engine", btn_engine);
  field("fireTrans", fireTrans);
  field("reStartUI", restart_dialog);
  field("reStartUIOK", restart_dialog_ok);
  field("engineMainObj", engineMainObj);
  field("engineFire", engineFire);
  field("engineRotObj", engineRotObj);
  field("camCon", camCon);
  field("renderers", renderers);
  field("_audioSource", sound_source);
  scalar("closeCount", closeCount);
  scalar("money", money);
  scalar("canCon", canCon);
  scalar("isReset", isReset);
  scalar("engineInfoValue", [this] {
    return format_fixed(engineInfoValue.x, 3) + "," + format_fixed(engineInfoValue.y, 3);
  });
}

void EngineControl::on_create() {
  Object& me = object();
  sound_source = me.get<AudioSource>();
  // The slider and the tilt both replace the source's clip, so the first one is kept here for
  // on_show to put back.
  if (sound_source) initAudioClip = sound_source->clip;

  text_pos = text_at(&me, "logo/title/title");
  text_code = text_at(&me, "logo/title/code");
  if (engineMainObj) engineFire = engineMainObj->find("model/发射主体/Fire");
  restart_dialog = me.find("ReStartUI");
  restart_dialog_ok = me.find("ReStartUIOK");
  text_money = text_at(restart_dialog, "text_money");

  // Has to come before the reads below, which go through the store.
  gameInfo.emplace(store_of(scene()));
  money = gameInfo->GetInt(gameInfo->userMoney);
  if (text_pos) text_pos->text = gameInfo->GetStr(gameInfo->cityName) + "发动机";
  if (text_code) text_code->text = gameInfo->GetStr(gameInfo->cityCode);
  if (text_money) text_money->text = "积分余额：" + format_int(money);

  if (Object* bg = me.find("SliderBG")) slider_power = bg->get_in_children<Slider>();
  if (slider_power)
    text_slider = text_at(&slider_power->object(), "Handle Slide Area/Handle/Text");
  if (img_engineValue) text_engineValue = text_at(&img_engineValue->object(), "value");

  if (restart_dialog)
    if (Object* ok = restart_dialog->find("btn_ok"))
      if (auto* b = ok->get<Button>()) b->add_listener([this] { RestartOk(); });
  if (restart_dialog_ok)
    if (Object* ok = restart_dialog_ok->find("btn_ok"))
      if (auto* b = ok->get<Button>()) b->add_listener([this] {
          if (restart_dialog_ok) restart_dialog_ok->set_active(false);
        });
  if (slider_power)
    slider_power->add_listener([this](float) {
      EngineHeightSlider();
      if (sound_source && !sound_source->is_playing()) {
        sound_source->clip = sliderAudio;
        sound_source->play();
      }
    });
  for (Button* b : btn_engine)
    if (b) b->add_listener([this, b] { EngineCon(b); });

  // The dialog is hidden only after its button and text have been looked up.
  if (restart_dialog) restart_dialog->set_active(false);
  if (text_engine_tilt && engineRotObj) {
    Vec3 e = engineRotObj->euler();
    text_engine_tilt->text = format_general(e.x) + "°   " + format_general(e.z) + "°";
  }
  // The listener reacts to slider changes, so this call brings the gauge, flame and colours in
  // line with the starting value.
  EngineHeightSlider();
  if (restart_dialog_ok) restart_dialog_ok->set_active(false);
}

void EngineControl::on_show() {
  if (sound_source) {
    sound_source->clip = initAudioClip;
    if (initAudioClip) sound_source->play_once(initAudioClip);
    set_volume_now(*sound_source, 1.0f);
  }
  // the main camera is shared with the map: take it over for this view
  if (Camera* cam = scene().main_camera()) {
    // A tween left running by another view would go on overwriting the position and field of view
    // set here.
    scene().tweens().kill(&cam->object(), Channel::Position);
    scene().tweens().kill(cam, Channel::Fov);
    cam->fov = 60.0f;
  }
  place_camera();
}

// Everything here is scaled for a slider from 0 to 10. At 8.5 the label reads 8500, the gauge 85%,
// the fill goes to 0.85 and the flame to a Y scale of 12.75. The texts change at once, while the
// fill, flame and colours are tweened.
void EngineControl::EngineHeightSlider() {
  if (!slider_power) return;
  float v = slider_power->value();
  if (text_slider) text_slider->text = format_int(static_cast<long long>(v * 1000.0f)) + "千米";
  if (img_engineValue) tween_fill(*img_engineValue, v / 10.0f, 1.0f);
  if (text_engineValue) text_engineValue->text = format_int(static_cast<long long>(v * 10.0f)) + "%";
  if (engineFire) tween_scale_y_exact(*engineFire, v * 1.5f, 2.0f);
  Color c = v >= 8.5f ? Color{1, 0, 0, 1} : Color{1, 1, 1, 1};
  if (img_engineValue) tween_color(*img_engineValue, c, 1.0f);
  if (text_engineValue) tween_color(*text_engineValue, c, 1.0f);
  // The body is red at both ends of the range, at 1 or less and at 8.5 or more, whereas the gauge
  // turns red only at the high end.
  const Color& m = (v <= 1.0f || v >= 8.5f) ? _red : _blue;
  for (MeshRenderer* r : renderers)
    if (r) tween_material_color(*r, m, 1.0f);
}

void EngineControl::EngineCon(Button* btn) {
  if (!btn) return;
  if (!canCon) {
    if (restart_dialog) restart_dialog->set_active(true);
    return;
  }
  if (sound_source) {
    set_volume_now(*sound_source, 1.0f);
    sound_source->stop();
  }
  // The count is rebuilt from the button sprites after this press has swapped its own, so it can't
  // drift from what the row shows.
  closeCount = 0;
  Image* img = image_of(btn);
  float target;
  std::shared_ptr<AudioClip> clip;
  if (shows(img, sp_close)) {
    if (img) img->sprite = sp_open;
    target = 0.2f;
    clip = auEngineOpen;
  } else {
    if (img) img->sprite = sp_close;
    target = 0.0f;
    clip = auEngineClose;
  }
  // The button's object name is its index into fireTrans. A name that is no number or lies out of
  // range moves no flame.
  if (auto i = parse_int(btn->object().name); i && *i >= 0 && *i < static_cast<int>(fireTrans.size()))
    if (Object* fire = fireTrans[static_cast<size_t>(*i)]) tween_scale_y_exact(*fire, target, 2.0f);
  if (sound_source && clip) sound_source->play_once(clip);
  for (Button* b : btn_engine)
    if (shows(image_of(b), sp_close)) ++closeCount;
  if (!slider_power) return;
  if (closeCount < 7) {
    slider_power->interactable = true;
  } else {
    // With seven engines off the bank shuts down: the slider runs to zero and locks, the main
    // flame shrinks, and further presses open the restart dialog until RestartOk sets canCon
    // again.
    tween_value(*slider_power, 0.0f, 2.0f);
    slider_power->interactable = false;
    if (engineFire) tween_scale_y_exact(*engineFire, 0.0f, 2.0f);
    canCon = false;
  }
}

// Only canCon and the dialogs change here. The switches keep their sprites, and the slider is
// unlocked by EngineCon once a press leaves fewer than seven off.
void EngineControl::RestartOk() {
  if (restart_dialog) restart_dialog->set_active(false);
  if (gameInfo) money = gameInfo->GetInt(gameInfo->userMoney);
  if (text_money) text_money->text = "积分余额：" + format_int(money);
  canCon = true;
  if (restart_dialog_ok) restart_dialog_ok->set_active(true);
  if (sound_source) {
    set_volume_now(*sound_source, 1.0f);
    if (auEngineRestart) sound_source->play_once(auEngineRestart);
  }
}

void EngineControl::RotEngine(Vec2 v) {
  // While a reset is running, its tween owns the rotation.
  if (isReset || !engineRotObj) return;
  float dt = scene().dt();
  // The stick's vertical axis turns the bank about X and its horizontal axis about Z, the latter
  // negated. Scaling by dt makes the speed independent of the frame rate.
  engineRotObj->rotate_self(Vec3(v.y * 7.0f * dt, 0.0f, v.x * -7.0f * dt));
  Vec3 e = engineRotObj->euler();
  float a = e.x, b = e.z;
  if (sound_source) {
    sound_source->clip = auEngineRot;
    // Undoes the fade that EngineRotEnd may have started when the stick was last let go.
    set_volume_now(*sound_source, 1.0f);
    if (!sound_source->is_playing()) sound_source->play();
  }
  a = clamp_tilt_angle(a);
  b = clamp_tilt_angle(b);
  // Y is written as zero so that turns about the two other axes can't add up to a twist.
  engineRotObj->set_euler(Vec3(a, 0.0f, b));
  // x holds the X tilt and y the Z tilt; the text below shows Z first, as its caption does.
  engineInfoValue = Vec2(signed_tilt(a), signed_tilt(b));
  if (text_engine_tilt)
    text_engine_tilt->text =
        format_fixed(engineInfoValue.y, 1) + "°   " + format_fixed(engineInfoValue.x, 1) + "°";
}

void EngineControl::EngineRotEnd() {
  if (sound_source) tween_volume(*sound_source, 0.0f, 1.0f);
}

void EngineControl::EngineReset() {
  if (isReset || !engineRotObj) return;
  // Already upright, so there is nothing to turn back.
  if (glm::length(engineRotObj->euler()) <= 0.1f) return;
  isReset = true;
  // The 3 seconds must match the wait in ResetEngineAudio, which ends the sound and clears
  // isReset.
  tween_rotation(*engineRotObj, Vec3(0.0f), 3.0f);
  if (sound_source) {
    sound_source->clip = auEngineRot;
    // Looping keeps the sound going for the whole turn, however short the clip is.
    sound_source->loop = true;
    set_volume_now(*sound_source, 1.0f);
    sound_source->play();
  }
  start(ResetEngineAudio());
}

Routine EngineControl::ResetEngineAudio() {
  co_await wait_seconds(3.0f);
  isReset = false;
  if (sound_source) {
    sound_source->loop = false;
    sound_source->stop();
  }
  engineInfoValue = Vec2(0.0f);
  if (text_engine_tilt) text_engine_tilt->text = "0°   0°";
}

void EngineControl::on_frame(float) {
  // Reading the flame's current scale instead of the slider makes the number climb and fall along
  // with the tween.
  if (engineFire && text_engineInfoValue)
    text_engineInfoValue->text = format_int(engine_thrust(engineFire->local_scale().y, closeCount)) + "亿吨";
  orbit_step();
  if (camCon) {
    Vec3 e = camCon->euler();
    if (e.x >= 60.0f)
      e.x = 60.0f;
    else if (e.x <= 5.0f)
      e.x = 5.0f;
    camCon->set_euler(e);
  }
  place_camera();
  // Written after RotEngine is barred, this stays up until ResetEngineAudio puts the zero reading
  // in its place.
  if (isReset && text_engine_tilt) text_engine_tilt->text = "发动机复位中";
}

// One finger dragged over the open view (not over a control) turns the camera rig.
void EngineControl::orbit_step() {
  if (!camCon) return;
  const auto& touches = scene().touches();
  if (touches.empty()) {
    orbit_ok_ = false;
    return;
  }
  const Touch& t = touches.front();
  // Decided once, when the touch begins, so a drag that starts on a control never turns the rig
  // even if it slides off.
  if (t.phase == Touch::Phase::Began) orbit_ok_ = scene().ui_hit(t.position) == nullptr;
  if (!orbit_ok_ || touches.size() != 1 || t.phase != Touch::Phase::Moved) return;
  Vec3 e = camCon->euler();
  // Angles above 180 are made negative before clamping, so 350 counts as -10 and ends at 5 rather
  // than 60.
  float pitch = e.x > 180.0f ? e.x - 360.0f : e.x;
  pitch = std::clamp(pitch - t.delta.y * 0.15f, 5.0f, 60.0f);
  camCon->set_euler(Vec3(pitch, e.y + t.delta.x * 0.2f, 0.0f));
}

void EngineControl::place_camera() {
  Camera* cam = scene().main_camera();
  if (!cam || !camCon) return;
  Quat q = camCon->rotation();
  cam->object().set_rotation(q);
  // The offset is turned by the rig's rotation, so the camera circles the rig at a fixed distance.
  // With an unturned rig it sits at the rig's position plus (0, 0, -camDistance).
  cam->object().set_position(camCon->position() + q * Vec3(0, 0, -camDistance));
}

}  // namespace qz
