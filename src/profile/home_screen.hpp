#pragma once
// The home screen: the identity card typed in from the stored profile, and the card button that
// unfolds the pop-up before the badge screen opens.
#include <optional>
#include <string>

#include "engine/ui/widgets.hpp"
#include "shell/game_info.hpp"

namespace qz {

class HomeScreen : public Component {
  QZ_COMPONENT_NAMED("MainUI")
 public:
  HomeScreen();

  std::optional<GameInfo> gameInfo;
  Text* text_name = nullptr;
  Text* text_age = nullptr;
  Text* text_sex = nullptr;
  Text* text_work = nullptr;
  Text* text_height = nullptr;
  Text* text_blood = nullptr;
  Text* text_body = nullptr;
  Text* text_userID = nullptr;
  Text* text_money = nullptr;
  Text* text_moneyDate = nullptr;
  Text* text_title = nullptr;
  Button* btn_badge = nullptr;
  Object* badge_popup = nullptr;
  std::string title;

  static constexpr const char* kDefaultTitle = "穹舟个人数据终端";

  // Types the ten card fields in from the store, all started in the same frame.
  void TypeCard();

 protected:
  void on_create() override;
  void on_show() override;
  void on_first_frame() override;
  void on_hide() override;

 private:
  Routine TypeCardLater();
  Routine OpenBadge();
  void fold_popup();

  // The switch asked for by OpenBadge, sent from the next per-frame step: the switch hides this
  // screen, which must not happen inside the routine that the hiding ends.
};

// What the card shows for a stored height or weight: ".0" pattern and its unit.
std::string card_height(float cm);
std::string card_weight(float kg);

}  // namespace qz
