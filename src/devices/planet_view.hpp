#pragma once
// Planet view: a fast countdown from 168 hours, a value falling from 1.00 to 0.00, two sliders
// with percentage labels.
#include <string>

#include "engine/ui/widgets.hpp"

namespace qz {

class PlanetView : public Component {
  QZ_COMPONENT_NAMED("muxing")
 public:
  PlanetView();
  Text* text_timer = nullptr;
  Text* text_luoxi = nullptr;
  float luoxiSpeed = 0.1f;
  float timeSpeed = 0.1f;
  float min = 59;
  Slider* slider1 = nullptr;
  Slider* slider2 = nullptr;
  Text* sliderT1 = nullptr;
  Text* sliderT2 = nullptr;
  int hour = 168;
  float sec = 59;
  float luoxi = 1;

 protected:
  void on_first_frame() override;
  void on_show() override;
  void on_frame(float dt) override;

 private:
  // What the texts were last made from, by the rounded values they show: the countdown and the
  // coefficient are formatted again only when a figure they show changes.
  long long min_shown_ = kNone, sec_shown_ = kNone, luoxi_shown_ = kNone;
  int hour_shown_ = -1;
  std::string timer_text_, luoxi_text_;
  static constexpr long long kNone = -(1LL << 62);
};

// Shows a 3D stage below the root while its screen is shown, and points the main camera at it.
class PlanetStage : public Component {
  QZ_COMPONENT(PlanetStage)
 public:
  Object* stage = nullptr;
  Vec3 camera_offset{0, 0, -11};
  float fov = 42.0f;

 protected:
  void on_show() override;
  void on_hide() override;
};

}  // namespace qz
