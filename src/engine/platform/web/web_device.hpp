#pragma once
// Device facts as a browser tells them.
//  [x] battery level and state through the Battery API where offered, else unknown
//  [x] online / offline, carrier data where the Network Information API says cellular
//  [x] model and system text from the browser's user agent
//  [x] a stable random identifier, kept in the page's storage beside the preferences, hashed
//  [x] keep-awake through the Screen Wake Lock API where offered
//  [ ] brightness: pages cannot change the screen's; the value is kept for the run
//  [ ] location: pages ask only on a user's request; start_location only records the ask
#include <optional>
#include <string>

#include "engine/platform/device.hpp"

namespace qz {

class WebDevice : public DeviceFacts {
 public:
  static constexpr const char* kIdItem = "qiongzhou/device-id";

  float battery_level() override;
  BatteryStatus battery_status() override;
  Reachability network() override;
  float brightness() override { return brightness_; }
  void set_brightness(float v) override;
  int screen_height() override { return screen_height_; }
  std::string model() override;
  std::string unique_id() override;
  std::string os() override;
  void keep_awake(bool on) override;
  bool keeping_awake() override { return keep_awake_; }
  void request_quit() override;
  bool quit_requested() override { return quit_; }
  void start_location() override { location_started_ = true; }

  void set_screen_height(int px) { screen_height_ = px > 0 ? px : screen_height_; }

 private:
  float brightness_ = 1;
  int screen_height_ = 1080;
  std::optional<std::string> model_, os_, id_;
  bool keep_awake_ = false;
  bool quit_ = false;
  bool location_started_ = false;
};

}  // namespace qz
