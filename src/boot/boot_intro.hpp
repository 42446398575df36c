#pragma once
// The boot screen's intro: the icon pops up centre stage inside its loading ring, then both
// glide to their place in the header, and the intro hands over to the boot controller.
#include "engine/core/object.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {

class BootIntro : public Component {
  QZ_COMPONENT(BootIntro)
 public:
  BootIntro();
  Object* icon = nullptr;     // scene
  Object* ring = nullptr;     // scene: the loading picture, spun while shown
  Text* caption = nullptr;    // scene: typed while the intro plays, hidden after
  Component* target = nullptr;  // scene: switched on when the intro ends
  float length = 3.0f;        // seconds
  float spin_speed = -90.0f;  // degrees per second
  bool playing() const { return playing_; }

 protected:
  void on_create() override;
  void on_show() override;
  void on_hide() override { playing_ = false; }
  void on_frame(float dt) override;

 private:
  Routine Play();
  Vec3 icon_home_{0, 0, 0}, ring_home_{0, 0, 0};
  bool playing_ = false;
};

}  // namespace qz
