/*
 * Puts made-up vital signs and the battery level into text widgets, and turns the fill of a gauge
 * image into an oxygen percentage. Showing the screen starts two routines, a slow one for the
 * readings and a fast one that samples the gauge. The animation class and the screen do not call
 * each other; the image's fill amount is their only link.
 */
#include "devices/vital_signs.hpp"

#include "engine/core/random.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/device.hpp"
#include "engine/text/format.hpp"

namespace qz {

namespace {
Random& rnd(Scene& s) { return s.services().random ? *s.services().random : shared_random(); }
}  // namespace

std::string oxygen_text(float f) {
  if (f == 0.0f) return "";
  if (f >= 0.9f) return "100%";
  return format_pattern(f * 100.0f, ".00") + "%";
}

std::string battery_reading(float b) {
  // The cast drops the fraction, so 0.5 gives 50. A negative level, also passed when there is no
  // device service, reads as 100.
  long long v = b < 0 ? 100 : static_cast<long long>(b * 100.0f);
  return format_int(v) + "%";
}

VitalSigns::VitalSigns() {
  field("text_heart", text_heart);
  field("text_body", text_body);
  field("text_blood", text_blood);
  field("text_O2", text_O2);
  field("text_bt", text_bt);
  field("img_O2", img_O2);
}

std::string VitalSigns::heart_text() { return format_int(rnd(scene()).range(65, 80)); }

std::string VitalSigns::body_text() { return format_pattern(rnd(scene()).range(36.0f, 37.0f), ".0") + "℃"; }

std::string VitalSigns::blood_text() {
  int u = rnd(scene()).range(95, 130);
  int l = rnd(scene()).range(60, 90);
  return format_int(u) + "/" + format_int(l);
}

std::string VitalSigns::battery_text() {
  DeviceFacts* d = scene().services().device;
  return battery_reading(d ? d->battery_level() : -1.0f);
}

void VitalSigns::on_first_frame() {
  if (text_body) text_body->text = body_text();
  if (text_blood) text_blood->text = blood_text();
  if (text_heart) text_heart->text = heart_text();
  if (text_O2) text_O2->text = "";
}

void VitalSigns::on_show() {
  if (text_O2) text_O2->text = "";
  if (text_bt) text_bt->text = "";
  start(Heart());
  start(ChangeNum());
}

Routine VitalSigns::Heart() {
  for (;;) {
    if (text_heart) text_heart->text = heart_text();
    if (text_body) text_body->text = body_text();
    if (text_blood) text_blood->text = blood_text();
    if (text_bt) text_bt->text = battery_text();
    co_await wait_seconds(3.0f);
  }
}

Routine VitalSigns::ChangeNum() {
  for (;;) {
    // Without a gauge image the fill counts as 0: the text is emptied once and the routine ends
    // after one wait.
    float f = img_O2 ? img_O2->fill : 0.0f;
    if (text_O2) text_O2->text = oxygen_text(f);
    co_await wait_seconds(0.02f);
    // The exact compare relies on the tween ending on exactly 1. Samples from 0.9 up already read
    // "100%".
    if (!img_O2 || img_O2->fill == 1.0f) co_return;
  }
}

void GaugeFillAnim::on_show() {
  if (auto* img = object().get<Image>()) {
    img->fill = 0.0f;
    tween_fill(*img, 1.0f, duration);
  }
}

void GaugeFillAnim::on_hide() {
  if (auto* img = object().get<Image>()) {
    // Killed before the reset, or a running tween would write the fill again.
    scene().tweens().kill(img, Channel::Fill);
    img->fill = 0.0f;
  }
}

}  // namespace qz
