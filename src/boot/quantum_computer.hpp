#pragma once
// The boot screen of the quantum computer 730K: the timed hold, the passcode pad, the code
// scroll, the start animation and reveal; then the computer's main view with its status lines,
// missions, views and the digital-life upload.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.hpp"
#include "engine/core/tween.hpp"
#include "engine/platform/device.hpp"
#include "engine/ui/widgets.hpp"
#include "shell/game_info.hpp"

namespace qz {

class BootIntro;

class QuantumComputer : public Component {
  QZ_COMPONENT_NAMED("TARQstart")
 public:
  QuantumComputer();

  // boot
  bool isStart = false;
  Text* text_time = nullptr;
  Image* _img730k = nullptr;
  std::vector<Button*> btn_pas;
  std::vector<Image*> img_pas;
  Button* btn_sencleStart = nullptr;
  Text* text_startTimer = nullptr;
  Text* text_startInfo = nullptr;
  float touchTime = 1;
  float startTimer = 15;
  float touchSpeed = 100;
  float codeValueNum = 1;
  Object* handui = nullptr;
  Object* shouquanUI = nullptr;
  Object* codeUI = nullptr;
  Object* startAniUI = nullptr;
  Object* _730kMain = nullptr;
  Object* ICON = nullptr;
  Object* loadingImg = nullptr;
  Object* touch = nullptr;
  Scrollbar* codeValue = nullptr;
  Image* holdProgress = nullptr;  // the ring that fills during the hold
  bool isOpen = false;
  bool codeIsEnd = false;
  int passCount = -1;
  std::optional<GameInfo> gameInfo;
  BootIntro* _animator = nullptr;

  // main view
  Text* text_batType = nullptr;
  Text* text_batValue = nullptr;
  Text* text_netType = nullptr;
  Text* text_sysInfo1 = nullptr;
  Text* text_sysInfo2 = nullptr;
  Text* text_sysInfo3 = nullptr;
  Text* text_missionName = nullptr;
  Text* text_missionValue = nullptr;
  Image* img_mission = nullptr;
  Slider* slider_sun = nullptr;
  std::vector<Object*> planeValue;
  Object* missionBtn = nullptr;
  Object* life1 = nullptr;
  Object* life2 = nullptr;
  Object* life3 = nullptr;
  bool digitalLifeing = false;
  Slider* slider_digitalLifeValue = nullptr;
  Text* text_digitalLifeValue = nullptr;
  Button* btn_digitalLifeOk = nullptr;

  static constexpr float kHoldSeconds = 3.0f;
  static constexpr float kWindowSeconds = 15.0f;

  void Touch();
  void TouchUp();
  void PassBtn();
  void ChangeMission(const std::string& _name, const std::string& _value,
                     std::shared_ptr<Sprite> _sprite);
  void LookPlane(int _id);
  void DigitalLifeStart();

  // Texts of the status lines, for the refresh and its tests.
  static std::string_view power_line(BatteryStatus s);
  static std::string battery_line(float level);
  static std::string network_line(Reachability r, const std::string& city);
  static void network_line_into(std::string& out, Reachability r, std::string_view city);
  static std::string progress_line(float value);

 protected:
  void on_create() override;
  void on_show() override;
  void on_first_frame() override;
  void on_frame(float dt) override;
  // Digits press the passcode pad while it is shown; Esc cancels an upload panel as its 取消 does.
  bool on_key(const KeyEvent& k) override;

 private:
  void FindObj();
  void Reset();
  void FillSystemLines();
  void RefreshStatus();
  void StartCheck(float first_wait);
  void EndUpload();
  bool CancelUploadByKey();
  Routine ShouQuanStart();
  Routine StartStartAniUI();
  Routine StartAniEnd();
  Routine Img730KLoad();
  Routine DisenableImg730();
  Routine CheckValue(float _time);
  Routine DigitalLife2(Text* t);
  Routine DigitalLife3();
  GameInfo& info();

  bool found_once_ = false;
  RoutineId check_ = 0;
  RoutineId life2_ = 0;
  RoutineId life3_ = 0;
  Button* promptCancel_ = nullptr;
  Button* progressCancel_ = nullptr;
  TweenHandle progress_tween_;
};

}  // namespace qz
