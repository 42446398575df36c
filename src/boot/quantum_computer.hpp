#pragma once
// The screen of the quantum computer 730K: its boot ceremony, then its main view. The scene and
// the scripts know it as `TARQstart` and reach both parts' fields through it.
#include <optional>

#include "boot/boot_ceremony.hpp"
#include "boot/computer_main_view.hpp"
#include "engine/ui/widgets.hpp"
#include "shell/game_info.hpp"

namespace qz {

class QuantumComputer : public Component {
  QZ_COMPONENT_NAMED("TARQstart")
 public:
  QuantumComputer();

  Text* text_clock = nullptr;  // `text_time`
  BootCeremony boot{*this};
  ComputerMainView main_view{*this};

 protected:
  void on_create() override;
  void on_show() override;
  void on_first_frame() override;
  void on_frame(float dt) override;
  // Digits press the passcode pad while it is shown; Esc cancels an upload panel as its 取消 does.
  bool on_key(const KeyEvent& k) override;

 private:
  void find_parts();
  GameInfo& info();
  std::optional<GameInfo> gameInfo;
};

}  // namespace qz
