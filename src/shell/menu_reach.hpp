#pragma once
// How far right the side menu may sit: the canvas is 1920 units wide on a 16:9 screen and widens
// with wider screens, and the menu (its pivot on its left edge) must stay whole on it.
#include "engine/core/scene.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {

constexpr float kMenuWidth = 250.0f;

// The largest menu position for the canvas as it is now: 1670 at 16:9, 2090 at 2340 × 1080.
float menu_reach(const Scene& s);

// On the slider that sets the menu position: keeps its range 0..menu_reach as the canvas changes
// shape. A value beyond a narrowed range comes back to its end, as a drag there would.
class MenuReach : public Component {
  QZ_COMPONENT(MenuReach)
 public:
  Slider* slider = nullptr;  // none: the slider on this object
  void follow();

 protected:
  // before the form's first frame loads the stored position into it
  void on_show() override { follow(); }
  void on_frame(float) override { follow(); }
};

}  // namespace qz
