#pragma once
// The 730K's boot ceremony: the timed hold, the passcode pad, the code scroll, the start
// animation and the reveal of the main view. Its screen component hosts it and hands it the
// scene's parts.
#include <functional>
#include <vector>

#include "engine/core/input.hpp"
#include "engine/core/object.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {

class BootIntro;

class BootCeremony {
 public:
  explicit BootCeremony(Component& host) : host_(host) {}

  // Scene parts (the names in backticks are the scene's fields).
  Image* reveal_picture = nullptr;         // `_img730k`: the full-screen picture of the reveal
  std::vector<Button*> pad_keys;           // `btn_pas`
  std::vector<Image*> pad_lamps;           // `img_pas`: one lit per key press
  Button* btn_cancel_start = nullptr;      // `btn_sencleStart`
  Text* text_countdown = nullptr;          // `text_startTimer`
  Text* text_info = nullptr;               // `text_startInfo`
  Object* hold_area = nullptr;             // `handui`
  Object* pad_panel = nullptr;             // `shouquanUI`: the authorization pad
  Object* code_panel = nullptr;            // `codeUI`
  Object* start_panel = nullptr;           // `startAniUI`
  Object* icon = nullptr;                  // `ICON`
  Object* loading_picture = nullptr;       // `loadingImg`
  Object* hold_marker = nullptr;           // `touch`: the bar that sweeps while held
  Scrollbar* code_scroll = nullptr;        // `codeValue`
  Image* hold_progress = nullptr;          // `holdProgress`: the ring that fills during the hold
  BootIntro* intro = nullptr;

  // State (read by scripts under the names in backticks).
  bool started = false;        // `isStart`: the ceremony is over, the main view is up
  float held_seconds = 1;      // `touchTime`
  float window_left = 15;      // `startTimer`: seconds left to start the hold
  float marker_speed = 100;    // `touchSpeed`
  float code_left = 1;         // `codeValueNum`: the code scroll's position, 1 down to 0
  bool opened = false;         // `isOpen`: the hold succeeded
  bool code_done = false;      // `codeIsEnd`
  int pad_presses = -1;        // `passCount`: index of the last lit lamp

  static constexpr float kHoldSeconds = 3.0f;
  static constexpr float kWindowSeconds = 15.0f;

  // When the start animation has played: the main view begins its status refresh; then, a
  // second later, it is shown.
  std::function<void()> on_started;
  std::function<void()> on_reveal;

  void find(Object& screen);
  // A fresh attempt: the hold area back, the countdown full, the pad dark.
  void reset();
  // The ceremony is over: its own parts hidden.
  void hide_parts();
  void show_intro_parts();
  void wire_controls();
  void step(float dt);
  // Every frame the hold lasts, and its release.
  void hold();
  void release();
  void press_pad();
  // A digit pressed on the keyboard while the pad is shown; false when it is not the pad's.
  bool pad_key(const KeyEvent& k);

 private:
  Routine ShowPadLater();
  Routine ShowStartAnimationLater();
  Routine EndStartAnimation();
  Routine RevealMainView();
  Routine HideRevealPicture();

  Component& host_;
};

}  // namespace qz
