#pragma once
// The start animation of the quantum computer: rings closing, stage bars filling, a start log
// and an overall percentage, all driven by the time since the panel was shown.
#include <string>
#include <vector>

#include "engine/core/object.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {

class StartAnimation : public Component {
  QZ_COMPONENT_NAMED("BootStartShow")
 public:
  StartAnimation();
  struct Ring {
    Image* image = nullptr;
    float fill_seconds = 4;  // time to close
    float spin = 30;         // degrees per second
  };
  struct Stage {
    Image* bar = nullptr;    // filled horizontally
    Text* state = nullptr;   // "等待" / percentage / "完成"
    float begin = 0, end = 1;  // seconds into the animation
  };
  std::vector<Ring> rings;
  std::vector<Stage> stages;
  Text* percent = nullptr;  // scene
  Text* log = nullptr;      // scene: start log, one line every `log_every` seconds
  Text* headline = nullptr; // scene
  std::vector<std::string> log_lines;
  float length = 16.0f;
  float log_every = 1.5f;
  float elapsed() const { return elapsed_; }

 protected:
  void on_show() override;
  void on_frame(float dt) override;

 private:
  void apply();
  float elapsed_ = 0;
  int logged_ = -1;
};

}  // namespace qz
