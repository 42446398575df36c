#pragma once
// One run of the app: the services its face hands in, and the store and scene built over them.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/cli.hpp"
#include "app/platform.hpp"
#include "app/settings.hpp"
#include "engine/core/scene.hpp"

namespace qz {

class ScriptedDevice;
class ScriptedPicker;
class SilentAudio;
class Assets;
class PictureDecoder;
class OnSet;

class Host {
 public:
  Host(CliOptions options, Platform platform);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Opens the data folder, settings and store, then builds and loads the scene. Returns an error
  // text when the app cannot start (with exit_code() telling 1 or 2).
  std::optional<std::string> start();
  int exit_code() const { return exit_code_; }

  // Ends this run as a quit would and starts a new one over the same data folder.
  void restart();
  // The process ends with this host: its end frees the store, files and devices as ever, but
  // leaves the scene's objects to the system (a start over a thousand contacts spent a sixth of
  // its time freeing their rows). Builds with a memory checker free them all the same.
  void leave_scene_at_exit() { leave_scene_ = true; }

  Scene& scene() { return *scene_; }
  Store& store();
  ScriptedPicker& picker() { return *picker_; }
  // Sets a device fact for this and every later run; returns an error text.
  std::string set_device(const std::string& name, const std::string& value);
  bool quit_requested() const;
  float dt() const { return 1.0f / static_cast<float>(options_.fps); }
  const CliOptions& options() const { return options_; }
  const std::string& data_dir() const { return data_dir_; }
  const Settings& settings() const { return settings_; }
  // Cues, takes and the exhibition loop (on_set.hpp); there from start() on.
  OnSet& on_set() { return *on_set_; }

 private:
  // Where this face takes the weather key, said for the weather panel.
  std::string weather_key_place() const;
  void build_run();
  void end_run();
  std::optional<std::string> lock_data_dir();

  CliOptions options_;
  Platform platform_;
  int exit_code_ = 0;
  int lock_fd_ = -1;
  bool leave_scene_ = false;
  std::string data_dir_;
  Settings settings_;
  uint64_t seed_ = 0;
  double clock_origin_ = 0;
  std::vector<std::pair<std::string, std::string>> device_sets_;

  std::unique_ptr<Store> store_;
  std::unique_ptr<DeviceFacts> face_device_;
  std::unique_ptr<ScriptedDevice> device_;
  std::unique_ptr<SilentAudio> audio_;
  std::unique_ptr<HttpClient> http_;
  std::unique_ptr<ScriptedPicker> picker_;
  std::unique_ptr<Assets> assets_;
  std::unique_ptr<PictureDecoder> pictures_;
  std::unique_ptr<Scene> scene_;
  std::unique_ptr<OnSet> on_set_;
};

}  // namespace qz
