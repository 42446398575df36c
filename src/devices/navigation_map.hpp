#pragma once
// Navigation map: pick a start and an end target on the 3D map by tapping, watch the route line
// and the travelling marker, read the distance and the travel time; pan, zoom, reset, voice.
#include <memory>

#include "engine/core/audio_source.hpp"
#include "engine/core/scene.hpp"
#include "engine/space/camera.hpp"
#include "engine/space/line.hpp"
#include "engine/space/mesh.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {

class NavigationMap : public Component {
  QZ_COMPONENT_NAMED("daohang")
 public:
  NavigationMap();

  std::shared_ptr<Sprite> _playIcon, _stopIcon;
  Touch oldTouch1, oldTouch2;
  LineRenderer* _lineRenderer = nullptr;
  Object* currentPos = nullptr;
  Object* startPos = nullptr;
  Object* endPos = nullptr;
  Object* startPosObj = nullptr;
  Object* stopPosObj = nullptr;
  int pick_target = 0;
  Text* text_pos = nullptr;
  Text* text_dis = nullptr;
  Text* text_btnTarget = nullptr;
  Text* text_btn_End = nullptr;
  Button* btn_start = nullptr;
  Button* btn_end = nullptr;
  Button* btn_audioCon = nullptr;
  MeshRenderer* mapMat = nullptr;
  Camera* mainCam = nullptr;
  bool isMove = false;
  float camMoveSpeed = 1.0f;
  AudioSource* sound_source = nullptr;
  Object* camTran = nullptr;
  Vec3 camPos{0, 0, 0};
  float pressedTimer = 0;
  // Where the map camera looks from when the screen is first shown: near enough that the widest
  // view (60°) stays inside the map.
  Vec3 homeCamPos{2.0f, -1.0f, -10.6f};
  // The part of the map picture the view may show (world units; its frame corners and edges
  // lie outside), and the depth of the map. Empty: no limit but the fixed pan bounds.
  Vec2 mapMin{0, 0}, mapMax{0, 0};
  float mapZ = 0;
  // Shown while the voice plays (the audio button shows ■ then).
  Object* voiceHint = nullptr;

  void Change(int _type);
  // The widest view (field of view, degrees) that still keeps to the map at the canvas's present
  // shape: 60 at 16:9, less on wider screens; never below the closest zoom.
  float widest_fov() const;
  float widest_fov_at(float camera_z) const;

  static constexpr float kMinFov = 30.0f;
  static constexpr float kMaxFov = 60.0f;

  // Map distance of 1 unit in km, travel speed in km/h.
  static constexpr float kKmPerUnit = 446.0f;
  static constexpr float kKmPerHour = 280.0f;

 protected:
  void on_create() override;
  void on_show() override;
  void on_hide() override;
  void on_first_frame() override;
  void on_frame(float dt) override;

 private:
  Routine StopMapMove();
  Routine AudioEnd();
  void Pick();
  void PanStep(float dt);
  void ZoomStep(float dt);
  void CamReset();
  void KeepInsideMap();
  void ShowVoice(bool playing);
  void AudioToggle();
  void type_text(Text* t, const std::string& s);
  void take_camera();
  bool was_held_ = false;
  RoutineId audio_end_ = 0;
  // the map's own camera pose, kept while the camera shows other views
  Vec3 view_pos_{0, 0, 0};
  float view_fov_ = 60.0f;
  bool have_view_ = false;
  bool resetting_ = false;
};

// "距离 : …Km\n预计用时 : …h" for a map distance in scene units.
std::string route_text(float map_distance);

}  // namespace qz
