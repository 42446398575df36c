#pragma once
// The engine screen's tilt stick.
#include <functional>

#include "engine/ui/widgets.hpp"

namespace qz {

// An on-screen stick: reports its deflection (length at most 1) every frame while pressed and
// deflected, and once when it is let go.
class TiltStick : public Component {
  QZ_COMPONENT(TiltStick)
 public:
  std::function<void(Vec2)> on_move;
  std::function<void()> on_release;
  Object* knob = nullptr;
  float dead_zone = 0.02f;
  Vec2 deflection() const { return deflection_; }
  bool held() const { return held_; }
  bool wants_press() const override { return true; }
  bool wants_drag() const override { return true; }
  void on_pointer_down(const Pointer& p) override;
  void on_drag(const Pointer& p) override;
  void on_end_drag(const Pointer& p) override;
  void on_pointer_up(const Pointer& p) override;

 protected:
  void on_frame(float dt) override;
  void on_hide() override;

 private:
  void follow(Vec2 screen_px);
  void release();
  bool held_ = false;
  Vec2 deflection_{0, 0};
};

}  // namespace qz
