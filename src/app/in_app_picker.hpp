#pragma once
// The window face's own picture chooser, for desktops with no chooser of their own: an overlay in
// the one dialog style with the places on the left (the pictures folder, the home folder, mounted
// media) and the chosen place's pictures as thumbnails, newest first. Arrows move the choice,
// Enter takes it, Esc cancels, the wheel scrolls.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/native/portal_picker.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/gallery.hpp"

namespace qz {

class PickerView;

class InAppPicker : public GalleryPicker {
 public:
  // `scene` returns the scene to draw the overlay in (it changes across restarts). `folder`, when
  // given, is the only place offered (tests).
  InAppPicker(std::function<Scene*()> scene, std::string folder = "");
  void pick(Done done) override;
  void poll() override;
  bool pending() const override { return bool(done_); }
  // The pictures offered: PNG and JPEG files of the folder, newest first (then by name).
  static std::vector<std::string> list_pictures(const std::string& folder);
  static std::string pictures_folder();
  struct Place {
    std::string label, path;
  };
  // The pictures folder, the home folder, then each mounted medium (under /media, /run/media, /mnt).
  static std::vector<Place> places();

 private:
  friend class PickerView;
  void answer(std::optional<std::string> path);
  std::function<Scene*()> scene_;
  std::string folder_;
  Done done_;
  Object* overlay_ = nullptr;
  Scene* overlay_scene_ = nullptr;
  bool ready_ = false;  // an answer waits for the next poll
  std::optional<std::string> answer_;
};

// The desktop's own chooser: through the portal where one answers, else zenity or kdialog where
// present, else the in-app chooser.
class WindowPicker : public GalleryPicker {
 public:
  explicit WindowPicker(std::function<Scene*()> scene)
      : portal_([this](Done d) { without_portal(std::move(d)); }), inapp_(std::move(scene)) {}
  void pick(Done done) override;
  void poll() override {
    portal_.poll();
    zenity_.poll();
    kdialog_.poll();
    inapp_.poll();
  }
  bool pending() const override {
    return portal_.pending() || zenity_.pending() || kdialog_.pending() || inapp_.pending();
  }

 private:
  void without_portal(Done done);
  PortalPicker portal_;
  DesktopPicker zenity_{"zenity"};
  DesktopPicker kdialog_{"kdialog"};
  InAppPicker inapp_;
};

}  // namespace qz
