#include "shell/menu_reach.hpp"

#include <algorithm>

namespace qz {

float menu_reach(const Scene& s) { return std::max(0.0f, s.canvas_size().x - kMenuWidth); }

void MenuReach::follow() {
  Slider* sl = slider ? slider : object().get<Slider>();
  if (!sl) return;
  float reach = menu_reach(scene());
  if (sl->max == reach) return;
  sl->max = reach;
  // the value is clamped again (its handlers run only when that moved it) and the handle redrawn
  sl->set_value(sl->value());
}

}  // namespace qz
