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
  Text* text_workInfo = nullptr;
  Text* text_uegPos = nullptr;
  Text* text_iqcPos = nullptr;
  Text* text_dfBM = nullptr;
  Text* text_dfPos = nullptr;
  Text* text_bumen = nullptr;
  std::vector<Button*> btn_changeHead;
  std::vector<Button*> btn_changeCode;
  std::optional<GameInfo> gameInfo;
  bool isHead = true;
  std::shared_ptr<Sprite> sp_code;
  std::shared_ptr<Sprite> sp_head;

  // Largest side, in pixels, that a picture on this screen needs; bigger files are scaled down.
  static constexpr int kPictureMax = 1024;

  void ResInfo();
  // Opens the gallery picker for the picture `isHead` names; maxSize -1 means no limit of its
  // own (the screen's limit still applies).
  void SelectHeadIconFromAlbum(int maxSize);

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

  void SetImg();
  void show_head(const std::shared_ptr<Sprite>& s);
  void show_code(const std::shared_ptr<Sprite>& s, bool hide_label);
  static std::shared_ptr<Sprite> sprite_of(const std::string& path, std::shared_ptr<Pixels> px);
};

}  // namespace qz
