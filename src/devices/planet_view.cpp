#include "devices/planet_view.hpp"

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
  if (text_timer)
    text_timer->text = format_int(hour) + ":" + format_pattern(min, "00") + ":" + format_pattern(sec, "00");
  if (luoxi <= 0) luoxi = 0;
  if (text_luoxi) text_luoxi->text = format_pattern(luoxi, "0.00");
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
