#pragma once
// The screen router: shows one screen at a time, the alert banner, the notice panel, the side
// menu, the clock texts and the about panel.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/routine.hpp"
#include "engine/text/datetime.hpp"
#include "engine/ui/widgets.hpp"
#include "shell/game_info.hpp"

namespace qz {

// Reads an upward-message argument as a number or a text, whatever form the sender used.
std::optional<int> msg_int(const MsgArg& a);
std::optional<float> msg_float(const MsgArg& a);
std::string msg_text(const MsgArg& a);

class ScreenRouter : public Component {
  QZ_COMPONENT_NAMED("UIcontroller")
 public:
  ScreenRouter();

  std::vector<Text*> texts_time;
  std::vector<Object*> screen_list;
  Object* side_menu = nullptr;
  Object* menu_button = nullptr;
  Object* alert = nullptr;
  Object* engineObj = nullptr;
  Object* mapObj = nullptr;
  Object* gameInfoUI = nullptr;
  Object* gameAboutUI = nullptr;
  Object* mainUILogo = nullptr;
  Button* btn_alert = nullptr;
  Button* btn_alert_ok = nullptr;
  Button* btn_alert_cancel = nullptr;
  Object* alertTitle = nullptr;
  Object* gameInfoAboutUI = nullptr;
  std::optional<GameInfo> gameInfo;
  Vec3 leftPos{0, 0, 0};
  float screenValue = 0;
  int currentUIid = -1;
  Text* text_alert = nullptr;
  bool isAlert = false;
  Object* quitAlert = nullptr;  // the quit question Ctrl+Q asks

  static constexpr float kMenuClosedX = -250.0f;
  static constexpr const char* kStoreFailedAlert = "保存失败：存储无法写入，修改只在本次运行中保留";

  void ChangeUI(int _uID);
  // Called with a screen's index before it is shown (where screens are built when first shown).
  std::function<void(int)> before_show;
  void Alert(const std::string& _value);
  void ChangeScreenValue(float _value);
  void ChangeGameInfoUI(int _id);

  // The menu counts as closed at x = -250; a float tolerance absorbs rounding in the tween.
  bool menu_closed() const;
  void OpenMenu();
  void CloseMenu();
  // Where the menu and its button go: the set position, kept on a canvas narrower than the one
  // it was set on.
  float menu_x() const;
  // A panel inside a screen is open this frame (ModalPanel): the 菜单 and 通知 buttons dim.
  void screen_modal_open(bool dims_top_bar = true);

 protected:
  void on_create() override;
  void on_first_frame() override;
  void on_frame(float dt) override;
  // Below every panel in the order keys go: Esc closes the side menu, Ctrl+Q asks to quit.
  bool on_key(const KeyEvent& k) override;

 private:
  void PlaceMenu();
  float placed_for_width_ = 0;
  Routine StopAlert();
  // Tells the user what the store could not do: its open notice once, each failed save after.
  void show_store_trouble(bool at_start);
  uint64_t store_failures_seen_ = 0;
  float alert_seconds_ = 2.0f;
  Routine StartGameInfoUI();
  Routine NoticeCheck();
  void DimOwnButtons();
  void NoticeOk();
  void NoticeCancel();
  void NoticeReopen();
  GameInfo& info();

  RoutineId stop_alert_ = 0;
  uint64_t modal_frame_ = 0;  // the last frame in which a screen's panel was open
  bool buttons_dimmed_ = false;
  uint64_t top_bar_frame_ = 0;  // the last frame in which a screen's panel wanted the top bar dimmed
  std::string clock_;  // the clock's text, kept so that its room is reused every frame
  // what the clock's text was made from: it is made again only when the second or the culture
  // changes (formatting it every frame was a fifth of a still screen's step in the page)
  DateTime clock_at_{};
  std::string clock_culture_;
};

}  // namespace qz
