#include "devices/planet_view.hpp"

#include <cmath>

#include "engine/core/scene.hpp"
#include "engine/space/camera.hpp"
#include "engine/text/format.hpp"

namespace qz {

PlanetView::PlanetView() {
  field("text_timer", text_timer);
  field("text_luoxi", text_luoxi);
  field("slider1", slider1);
  field("slider2", slider2);
  field("sliderT1", sliderT1);
  field("sliderT2", sliderT2);
  scalar("luoxiSpeed", luoxiSpeed);
  scalar("timeSpeed", timeSpeed);
  scalar("min", min);
  scalar("hour", hour);
  scalar("sec", sec);
  scalar("luoxi", luoxi);
}

void PlanetView::on_first_frame() {
  if (slider1)
    slider1->add_listener([this](float) {
      if (sliderT1) sliderT1->text = format_general(slider1->value()) + "%";
    });
  if (slider2)
    slider2->add_listener([this](float) {
      if (sliderT2) sliderT2->text = format_general(slider2->value()) + "%";
    });
}

void PlanetView::on_show() {
  min = 59;
  hour = 168;
  sec = 59;
  luoxi = 1;
}

namespace {
// Whether value × scale rounds to the same whole number as last time (kept in `last`). A pattern
// of whole digits shows that number; near a half, where the pattern's own decimal rounding may
// go either way, the answer is no (and nothing is kept), so the pattern is asked.
bool same_rounding(float value, double scale, long long& last) {
  const double x = static_cast<double>(value) * scale;
  const double r = std::floor(x + 0.5);
  if (!std::isfinite(x) || std::fabs(x - r) > 0.499 || std::fabs(r) > 1e15) {
    last = -(1LL << 62);
    return false;
  }
  const auto k = static_cast<long long>(r);
  const bool same = k == last;
  last = k;
  return same;
}
}  // namespace

void PlanetView::on_frame(float dt) {
  sec -= 32.0f * dt;
  luoxi -= luoxiSpeed * dt;
  min -= timeSpeed * dt;
  if (sec < 0) sec = 59;
  if (min > 0) min -= 1;
  if (min <= 0) {
    if (hour >= 1) {
      hour -= 1;
      min = 59;
    } else {
      hour = 0;
      min = 0;
      sec = 0;
    }
  }
  // each text is what it was while the figures it shows are, and nobody wrote it meanwhile
  const bool m = same_rounding(min, 1, min_shown_), s = same_rounding(sec, 1, sec_shown_);
  if (text_timer && !(m && s && hour == hour_shown_ && text_timer->text == timer_text_)) {
    text_timer->text = format_int(hour) + ":" + format_pattern(min, "00") + ":" + format_pattern(sec, "00");
    timer_text_ = text_timer->text;
    hour_shown_ = hour;
  }
  if (luoxi <= 0) luoxi = 0;
  const bool l = same_rounding(luoxi, 100, luoxi_shown_);
  if (text_luoxi && !(l && text_luoxi->text == luoxi_text_)) {
    text_luoxi->text = format_pattern(luoxi, "0.00");
    luoxi_text_ = text_luoxi->text;
  }
}

void PlanetStage::on_show() {
  if (!stage) return;
  stage->set_active(true);
  if (Camera* cam = scene().main_camera()) {
    scene().tweens().kill(&cam->object(), Channel::Position);
    scene().tweens().kill(cam, Channel::Fov);
    cam->object().set_rotation(Quat(1, 0, 0, 0));
    cam->object().set_position(stage->position() + camera_offset);
    cam->fov = fov;
  }
}

void PlanetStage::on_hide() {
  if (stage) stage->set_active(false);
}

}  // namespace qz
