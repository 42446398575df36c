#pragma once
// The 730K's main view, once the boot ceremony is over: the status lines refreshed every 3 s,
// the brightness slider, the missions, the planet views and the digital-life upload.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/input.hpp"
#include "engine/core/object.hpp"
#include "engine/core/tween.hpp"
#include "engine/platform/device.hpp"
#include "engine/ui/widgets.hpp"
#include "shell/game_info.hpp"

namespace qz {

class ComputerMainView {
 public:
  explicit ComputerMainView(Component& host) : host_(host) {}

  // Scene parts (the names in backticks are the scene's fields).
  Object* panel = nullptr;                   // `_730kMain`
  Text* text_power = nullptr;                // `text_batType`
  Text* text_battery = nullptr;              // `text_batValue`
  Text* text_network = nullptr;              // `text_netType`
  Text* text_model = nullptr;                // `text_sysInfo1`
  Text* text_device_id = nullptr;            // `text_sysInfo2`
  Text* text_system = nullptr;               // `text_sysInfo3`
  Text* text_mission_name = nullptr;         // `text_missionName`
  Text* text_mission_description = nullptr;  // `text_missionValue`
  Image* img_mission = nullptr;              // `img_mission`
  Slider* slider_brightness = nullptr;       // `slider_sun`
  std::vector<Object*> planet_views;         // `planeValue`: one shown at a time
  Object* mission_accept = nullptr;          // `missionBtn`
  Object* upload_handshake = nullptr;        // `life1`
  Object* upload_prompt = nullptr;           // `life2`
  Object* upload_progress = nullptr;         // `life3`
  Slider* slider_upload = nullptr;           // `slider_digitalLifeValue`
  Text* text_upload = nullptr;               // `text_digitalLifeValue`
  Button* btn_upload_done = nullptr;         // `btn_digitalLifeOk`

  bool uploading = false;  // `digitalLifeing`

  // Texts of the status lines, for the refresh and its tests.
  static std::string_view power_line(BatteryStatus s);
  static std::string battery_line(float level);
  static std::string network_line(Reachability r, const std::string& city);
  static void network_line_into(std::string& out, Reachability r, std::string_view city);
  static std::string progress_line(float value);

  // Finds the upload panels (wiring their buttons the first time) and hides them; an upload
  // left half-way is ended.
  void find(Object& screen);
  void show_panel(bool on);
  // Where the city of the network line comes from; set before anything else.
  void use_profile(GameInfo& info) { info_ = &info; }
  // The fixed lines, the mission button and the brightness slider, once.
  void create();
  // Starts (or restarts) the status refresh, first after `first_wait` seconds.
  void start_refresh(float first_wait);
  bool refreshing() const;
  void step();

  void ChangeMission(const std::string& name, const std::string& description,
                     std::shared_ptr<Sprite> picture);
  void LookPlane(int id);
  void DigitalLifeStart();
  // Esc over an upload panel: as its 取消 does; false when none is open.
  bool cancel_upload_by_key();

 private:
  void FillSystemLines();
  void RefreshStatus();
  void EndUpload();
  Routine Refresh(float first_wait);
  Routine FinishHandshake(Text* t);
  Routine AskToUpload();

  Component& host_;
  GameInfo* info_ = nullptr;
  bool found_once_ = false;
  RoutineId refresh_ = 0;
  RoutineId handshake_ = 0;
  RoutineId prompt_ = 0;
  Button* prompt_cancel_ = nullptr;
  Button* progress_cancel_ = nullptr;
  TweenHandle progress_tween_;
};

}  // namespace qz
