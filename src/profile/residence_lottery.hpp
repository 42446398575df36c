#pragma once
// The residence lottery: introduction, application form, draws that survive restarts, and the way
// home once the lottery is won.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/audio_source.hpp"
#include "engine/ui/widgets.hpp"
#include "shell/game_info.hpp"

namespace qz {

struct AudioClip;

class ResidenceLottery : public Component {
  QZ_COMPONENT_NAMED("chouqiaUI")
 public:
  ResidenceLottery();

  Object* intro_page = nullptr;
  Object* form_page = nullptr;
  Object* draw_page = nullptr;
  Object* status_popup = nullptr;
  std::optional<GameInfo> gameInfo;
  Button* btn_start = nullptr;
  Button* btn_submit = nullptr;
  Button* btn_draw = nullptr;
  Button* btn_quit = nullptr;
  Text* text_final = nullptr;
  int draw_count = 0;
  // the form's fields, in the lottery's rows' order
  std::vector<InputField*> form_fields;
  Image* status_ring = nullptr;
  bool drawing = false;
  bool may_leave = false;
  std::string result_text;
  std::shared_ptr<AudioClip> typing_clip;
  AudioSource* audioSource = nullptr;

  static constexpr const char* kFormPath = "Scroll View (1)/Viewport/Content/Panel/";
  static constexpr const char* kDrawLabel = "抽 签";
  static constexpr const char* kConfirmLabel = "确  认";
  static constexpr const char* kNotDrawn = "未抽签";
  static constexpr const char* kNotWonYet = "您未获得入住地下城资格";
  static constexpr const char* kWonBefore = "您已获得入住地下城资格";
  static constexpr const char* kRandomWin = "恭喜您，已获得入住地下城资格";
  static constexpr const char* kSureWin = "恭喜您，已获取地下城入住资格";
  static constexpr const char* kLost = "很抱歉，您未获得入住地下城资格";

  // The click handlers, for code and tests that press them.
  void OpenForm();
  void Submit();
  void Draw();
  // The form's field of that profile row (`userAge`), or null.
  InputField* input(std::string_view row) const;

 protected:
  void on_create() override;
  void on_show() override;
  void on_hide() override;

 private:
  void save_form();
  void Prefill();
  void show_summary();
  Routine ReviewThenSlide();
  Routine FinishDraw();
  Routine GoHome();
  Routine DropIntro();
  bool won() const;
  void set_label(const std::string& s);
  void open_popup(const std::string& s);
  void alert(const std::string& s);

  std::vector<InputField*> inputs_;  // by lottery row, each a scene field of its own
  bool leaving_intro_ = false;  // page 1 is fading out, to be destroyed
  bool shown_before_ = false;
  // The way home asked for by GoHome, sent from the next per-frame step: the switch hides this
  // screen, which must not happen inside the routine that the hiding ends.
};

}  // namespace qz
