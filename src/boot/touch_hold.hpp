#pragma once
// A hold control: reports every frame of a press on it and the release.
#include <functional>

#include "engine/core/object.hpp"

namespace qz {

class TouchHold : public Component {
  QZ_COMPONENT(TouchHold)
 public:
  std::function<void()> on_touch;    // each frame the press lasts, the press frame included
  std::function<void()> on_release;  // once, when the finger lifts
  bool held() const { return held_; }

  bool wants_press() const override { return true; }
  void on_pointer_down(const Pointer&) override { held_ = true; }
  void on_pointer_up(const Pointer&) override { release(); }

 protected:
  void on_frame(float dt) override;
  // A control that disappears under the finger gets no release from the scene.
  void on_hide() override { held_ = false; }

 private:
  void release();
  bool held_ = false;
};

}  // namespace qz
