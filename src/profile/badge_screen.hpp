#pragma once
// The work badge: name, identity number and positions from the profile, and the head photo and
// code picture that the user picks from the gallery and that come back on the next start.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/image.hpp"
#include "engine/ui/widgets.hpp"
#include "shell/game_info.hpp"

namespace qz {

class BadgeScreen : public Component {
  QZ_COMPONENT_NAMED("work")
 public:
  BadgeScreen();

  std::vector<Image*> img_head;
  std::vector<Image*> img_code;
  std::vector<Text*> text_name;
  std::vector<Text*> text_userID;
  Text* text_badge_block = nullptr;
  Text* text_government_post = nullptr;
  Text* text_navigator_post = nullptr;
  Text* text_division = nullptr;
  Text* text_division_post = nullptr;
  Text* text_department = nullptr;
  std::vector<Button*> btn_change_head;
  std::vector<Button*> btn_change_code;
  std::optional<GameInfo> gameInfo;
  bool picking_head = true;
  std::shared_ptr<Sprite> sp_code;
  std::shared_ptr<Sprite> sp_head;

  // Largest side, in pixels, that a picture on this screen needs; bigger files are scaled down.
  static constexpr int kPictureMax = 1024;

  void ShowProfile();
  // Opens the gallery picker for the picture `picking_head` names (`isHead` in scripts); maxSize -1 means no limit of its
  // own (the screen's limit still applies).
  void PickPicture(int maxSize);

  // The badge block: unit, registration with the occupation, and the information code.
  static std::string work_info(const std::string& occupation, const std::string& id);

 protected:
  void on_create() override;
  void on_show() override;
  void on_first_frame() override;
  void on_frame(float dt) override;

 private:
  // A picture being decoded off the frame: for the head or the code picture, picked now or stored.
  struct Pending {
    std::shared_ptr<PictureDecoder::Job> job;
    bool head;
    bool picked;
  };
  std::vector<Pending> pending_;
  void request(const std::string& path, bool head, bool picked, int max_dim);
  void apply(bool head, bool picked, const std::string& path, std::shared_ptr<Pixels> px);

  void LoadPictures();
  void show_head(const std::shared_ptr<Sprite>& s);
  void show_code(const std::shared_ptr<Sprite>& s, bool hide_label);
  static std::shared_ptr<Sprite> sprite_of(const std::string& path, std::shared_ptr<Pixels> px);
};

}  // namespace qz
