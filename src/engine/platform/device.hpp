#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qz {

enum class BatteryStatus { Unknown, Discharging, NotCharging, Full, Charging };
enum class Reachability { None, Carrier, Lan };

// What the screens may ask of the device they run on, and the few controls they have.
class DeviceFacts {
 public:
  virtual ~DeviceFacts() = default;
  virtual float battery_level() = 0;  // 0..1, negative when unknown
  virtual BatteryStatus battery_status() = 0;
  virtual Reachability network() = 0;
  virtual float brightness() = 0;  // 0..1
  virtual void set_brightness(float) = 0;
  virtual int screen_height() = 0;  // pixels
  virtual std::string model() = 0;
  virtual std::string unique_id() = 0;  // a hash, never a raw machine secret
  virtual std::string os() = 0;
  virtual void keep_awake(bool on) = 0;
  virtual bool keeping_awake() = 0;
  virtual void request_quit() = 0;
  virtual bool quit_requested() = 0;
  virtual void start_location() = 0;
};

// Reads the facts from /sys, /etc and uname. `root` prefixes every path read (tests point it at
// a fake tree); with `write_backlight` false, set_brightness only keeps the value in memory.
class LinuxDevice : public DeviceFacts {
 public:
  explicit LinuxDevice(std::string root = "", bool write_backlight = true);

  float battery_level() override;
  BatteryStatus battery_status() override;
  Reachability network() override;
  float brightness() override;
  void set_brightness(float v) override;
  int screen_height() override { return screen_height_; }
  std::string model() override;
  std::string unique_id() override;
  std::string os() override;
  void keep_awake(bool on) override { keep_awake_ = on; }
  bool keeping_awake() override { return keep_awake_; }
  void request_quit() override { quit_ = true; }
  bool quit_requested() override { return quit_; }
  void start_location() override { location_started_ = true; }

  void set_screen_height(int px) { screen_height_ = px > 0 ? px : screen_height_; }
  bool location_started() const { return location_started_; }
  // Drops the cached /sys readings so the next question reads them afresh.
  void invalidate() { read_at_.reset(); }

 private:
  void refresh();
  std::string path(std::string_view p) const { return root_ + std::string(p); }

  std::string root_;
  bool write_backlight_;
  std::optional<std::chrono::steady_clock::time_point> read_at_;
  float battery_level_ = -1;
  BatteryStatus battery_status_ = BatteryStatus::Unknown;
  Reachability network_ = Reachability::None;
  std::string backlight_dir_;  // empty when the device has no backlight
  int backlight_max_ = 0;
  float brightness_ = 1;
  std::optional<float> brightness_kept_;  // a value we could not write to the backlight
  int screen_height_ = 1080;
  std::optional<std::string> model_, id_, os_;
  bool keep_awake_ = false;
  bool quit_ = false;
  bool location_started_ = false;
};

// Wraps another device for automation: each fact can be overridden by `device NAME VALUE`.
class ScriptedDevice : public DeviceFacts {
 public:
  explicit ScriptedDevice(DeviceFacts& base);

  // battery 0.57 | battery -1 | battery-status unknown|discharging|not-charging|full|charging |
  // network lan|carrier|none | brightness 0.8 | model X | id X | os X | screen-height N.
  // Returns an error text (empty on success).
  std::string set(std::string_view name, std::string_view value);
  // What set() would answer, without a device: for checking a script or a sheet before it runs.
  static std::string check(std::string_view name, std::string_view value);

  float battery_level() override { return battery_ ? *battery_ : base_.battery_level(); }
  BatteryStatus battery_status() override { return status_ ? *status_ : base_.battery_status(); }
  Reachability network() override { return network_ ? *network_ : base_.network(); }
  float brightness() override { return brightness_ ? *brightness_ : base_.brightness(); }
  void set_brightness(float v) override;
  int screen_height() override { return height_ ? *height_ : base_.screen_height(); }
  std::string model() override { return model_ ? *model_ : base_.model(); }
  std::string unique_id() override { return id_ ? *id_ : base_.unique_id(); }
  std::string os() override { return os_ ? *os_ : base_.os(); }
  void keep_awake(bool on) override { base_.keep_awake(on); }
  bool keeping_awake() override { return base_.keeping_awake(); }
  void request_quit() override { base_.request_quit(); }
  bool quit_requested() override { return base_.quit_requested(); }
  void start_location() override { base_.start_location(); }

 private:
  DeviceFacts& base_;
  std::optional<float> battery_, brightness_;
  std::optional<BatteryStatus> status_;
  std::optional<Reachability> network_;
  std::optional<int> height_;
  std::optional<std::string> model_, id_, os_;
};

std::string_view to_string(BatteryStatus s);
std::string_view to_string(Reachability r);

}  // namespace qz
