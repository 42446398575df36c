#pragma once
// Small behaviours for decorating screens: a steady drift, a steady spin, a slider's value label.
#include "engine/core/object.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {

enum class MoveType : int { x = 0, y = 1, z = 2 };
enum class RotType : int { x = 0, y = 1, z = 2 };

// Drifts along one of its own axes; jumps back to where it was created each time it is shown.
class Drift : public Component {
  QZ_COMPONENT_NAMED("MoveObj")
 public:
  Drift();
  MoveType moveType = MoveType::x;
  float speed = 0;
  bool reStart = true;
  Vec3 initPos{0, 0, 0};
  std::unique_ptr<Component> clone() const override;

 protected:
  void on_create() override;
  void on_show() override;
  void on_frame(float dt) override;
};

// Spins about one of its own axes, in degrees per second.
class Spin : public Component {
  QZ_COMPONENT_NAMED("rotObj")
 public:
  Spin();
  float speed = 0;
  RotType rotType = RotType::y;
  std::unique_ptr<Component> clone() const override;

 protected:
  void on_frame(float dt) override;
};

// Shows the value of the slider on its object × 100 in the first text at or below it.
class SliderValueText : public Component {
  QZ_COMPONENT_NAMED("SlderText")
 public:
  SliderValueText();
  Text* text_value = nullptr;
  Slider* s = nullptr;
  std::unique_ptr<Component> clone() const override;

 protected:
  void on_first_frame() override;
  void on_frame(float dt) override;
};

}  // namespace qz
