#pragma once
// Engine control: switches for the engine bank, the height (power) slider with its gauge and
// colours, the thrust reading, the tilt stick and reset, the restart dialog.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/audio_source.hpp"
#include "engine/space/mesh.hpp"
#include "engine/ui/widgets.hpp"
#include "shell/game_info.hpp"

namespace qz {

struct AudioClip;

class EngineControl : public Component {
  QZ_COMPONENT_NAMED("Engine")
 public:
  EngineControl();

  std::shared_ptr<AudioClip> auEngineRot, auEngineOpen, auEngineClose, auEngineRestart, sliderAudio;
  std::shared_ptr<Sprite> sp_close, sp_open;
  Image* img_engineValue = nullptr;
  Slider* slider_power = nullptr;
  Text* text_slider = nullptr;
  Text* text_engineValue = nullptr;
  Text* text_pos = nullptr;
  Text* text_code = nullptr;
  Text* text_money = nullptr;
  Text* text_engine_tilt = nullptr;
  Text* text_engineInfoValue = nullptr;
  std::optional<GameInfo> gameInfo;
  std::vector<Button*> btn_engine;
  std::vector<Object*> fireTrans;
  int closeCount = 0;
  int money = 0;
  bool canCon = true;
  Object* restart_dialog = nullptr;
  Object* restart_dialog_ok = nullptr;
  Object* engineMainObj = nullptr;
  Object* engineFire = nullptr;
  Object* engineRotObj = nullptr;
  Vec2 engineInfoValue{0, 0};
  Object* camCon = nullptr;
  std::vector<MeshRenderer*> renderers;
  Color _red{0.95f, 0.22f, 0.16f, 1.0f};
  Color _blue{0.22f, 0.55f, 1.0f, 1.0f};
  AudioSource* sound_source = nullptr;
  std::shared_ptr<AudioClip> initAudioClip;
  bool isReset = false;
  // How far the main camera sits behind its rig.
  float camDistance = 23.0f;

  void EngineCon(Button* btn);
  void RotEngine(Vec2 vector2);
  void EngineRotEnd();
  void EngineReset();
  void EngineHeightSlider();

 protected:
  void on_create() override;
  void on_show() override;
  void on_frame(float dt) override;

 private:
  Routine ResetEngineAudio();
  void RestartOk();
  void place_camera();
  void orbit_step();
  bool orbit_ok_ = false;
};

// X angle after the tilt limits: the split at 330° decides which side an overshoot belongs to.
float clamp_tilt_angle(float a);
// The signed reading of a clamped angle, in [-15, 15].
float signed_tilt(float clamped);
// The thrust reading for a main flame scale and the number of engines off.
int engine_thrust(float flame_scale_y, int close_count);

}  // namespace qz
