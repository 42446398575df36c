#pragma once
// Countdown timer: hours, minutes, seconds and hundredths; step buttons while idle, start/stop,
// pause/resume, the end banner with its alarm.
#include <string>

#include "engine/core/audio_source.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {

class CountdownTimer : public Component {
  QZ_COMPONENT_NAMED("TimerUI")
 public:
  CountdownTimer();

  int targetSec = 0;
  int targetMin = 1;
  int targetHour = 59;
  Text* text_sec1 = nullptr;
  Text* text_sec2 = nullptr;
  Text* text_min1 = nullptr;
  Text* text_hour1 = nullptr;
  float currentSec = 0;
  float currentMin = 0;
  float currentHour = 0;
  Button* btn_start = nullptr;
  Button* btn_pause = nullptr;
  bool canTimer = false;
  bool isStart = false;
  Object* endUI = nullptr;
  AudioSource* endAudio = nullptr;
  // the start button's icon follows its label: ▶ to start, ■ to stop
  Image* img_start = nullptr;
  std::shared_ptr<Sprite> _playIcon, _stopIcon;

  void ChangeTimerValue(const std::string& value);
  static int CheckValue(int value);

 protected:
  void on_first_frame() override;
  void on_frame(float dt) override;

 private:
  void Reload();
  void StartStop();
  void Pause();
  void Dismiss();
  void set_label(const char* s);
  void refresh();
  void run_down(float dt);
};

}  // namespace qz
