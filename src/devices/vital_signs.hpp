#pragma once
// Device status: random vital signs every 3 s, the real battery level, the oxygen reading that
// follows its animated gauge.
#include "engine/ui/widgets.hpp"

namespace qz {

class VitalSigns : public Component {
  QZ_COMPONENT_NAMED("SheBei")
 public:
  VitalSigns();
  Text* text_heart = nullptr;
  Text* text_body = nullptr;
  Text* text_blood = nullptr;
  Text* text_O2 = nullptr;
  Text* text_bt = nullptr;
  Image* img_O2 = nullptr;

 protected:
  void on_first_frame() override;
  void on_show() override;

 private:
  Routine Heart();
  Routine ChangeNum();
  std::string heart_text();
  std::string body_text();
  std::string blood_text();
  std::string battery_text();
};

// The oxygen reading for a gauge fill amount: empty at 0, "100%" from 0.9.
std::string oxygen_text(float fill);
// The battery reading for a level (negative: unknown).
std::string battery_reading(float level);

// Fills an image from 0 to exactly 1 each time it is shown (the oxygen gauge's animation).
class GaugeFillAnim : public Component {
  QZ_COMPONENT(GaugeFillAnim)
 public:
  float duration = 4.0f;

 protected:
  void on_show() override;
  void on_hide() override;
};

}  // namespace qz
