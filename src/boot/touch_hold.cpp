#include "boot/touch_hold.hpp"

#include "engine/core/scene.hpp"

namespace qz {

void TouchHold::on_frame(float /*dt*/) {
  if (!held_) return;
  // the pointer may have been lifted where the scene could not tell us (focus loss)
  if (!scene().pointer_held()) {
    release();
    return;
  }
  if (on_touch) on_touch();
}

void TouchHold::release() {
  if (!held_) return;
  held_ = false;
  if (on_release) on_release();
}

}  // namespace qz
