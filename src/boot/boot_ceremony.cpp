/*
 * Runs the boot sequence as a chain of timed stages. step() counts time, while hold() and
 * press_pad() take the input: a full hold brings up the pad, enough key presses open the code
 * panel, and step() scrolls the code to its end. From there the routines start one another,
 * through the start animation and the reveal picture to the main view. find() has to run first,
 * since it fills most of the scene pointers the rest works on.
 */
#include "boot/boot_ceremony.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/log.hpp"
#include "boot/scene_parts.hpp"
#include "engine/core/scene.hpp"
#include "engine/text/format.hpp"

namespace qz {

using boot_parts::show;
using boot_parts::widget;

// The paths must match the object names build_boot() gives. Parts inside the hold area, pad or
// code panel are looked up only if that parent was found, and are null otherwise.
void BootCeremony::find(Object& me) {
  hold_area = me.find("handui");
  text_countdown = widget<Text>(me.find("handui/text_timer"));
  text_info = widget<Text>(me.find("Text_info"));
  pad_panel = me.find("授权");
  code_panel = pad_panel ? pad_panel->find("Code") : nullptr;
  start_panel = me.find("启动");
  icon = me.find("ICON");
  loading_picture = me.find("Image");
  hold_marker = hold_area ? hold_area->find("btn_touch/touch") : nullptr;
  hold_progress = hold_area ? widget<Image>(hold_area->find("btn_touch/progress")) : nullptr;
  code_scroll = code_panel ? widget<Scrollbar>(code_panel->find("Scrollbar Vertical")) : nullptr;
}

void BootCeremony::hide_parts() {
  show(hold_area, false);
  show(icon, false);
  show(loading_picture, false);
}

void BootCeremony::show_intro_parts() {
  show(icon, true);
  show(loading_picture, true);
}

void BootCeremony::reset() {
  code_done = false;
  // every attempt gets the hold area back, also after one that timed out: hiding it for good
  // would only ever bounce the user home
  show(hold_area, true);
  if (text_info) text_info->text = "请在倒计时结束前按住启动区域 3 秒";
  opened = false;
  held_seconds = 0;
  window_left = kWindowSeconds;
  show(pad_panel, false);
  show(code_panel, false);
  show(hold_marker, false);
  show(start_panel, false);
  pad_presses = -1;
  for (Image* i : pad_lamps)
    if (i) i->set_enabled(false);
  if (code_scroll) code_scroll->set_value(1.0f);
  code_left = 1;
  if (text_countdown) text_countdown->text = format_pattern(window_left, "0");
}

void BootCeremony::wire_controls() {
  if (btn_cancel_start) {
    btn_cancel_start->add_listener([this] {
      host_.object().send_upwards("ChangeUI", 0);
      host_.object().set_active(false);
    });
    btn_cancel_start->interactable = true;
  }
  for (Button* b : pad_keys)
    if (b) b->add_listener([this] { press_pad(); });
}

void BootCeremony::step(float dt) {
  if (!opened && !started) {
    // Counted from 15, the hold area goes at 0, the exit notice comes at -2 and the router is
    // called from -4, which is 19 seconds after reset().
    window_left -= dt;
    if (text_countdown) text_countdown->text = format_pattern(window_left, "0");
    if (window_left <= 0) {
      show(hold_area, false);
      if (text_info) text_info->text = "授权已超时，启动失败，数据回滚中...";
    }
    if (window_left <= -2 && text_info) text_info->text = "即将退出730K";
    // repeated each frame until the router has taken us away
    if (window_left <= -4) host_.object().send_upwards("ChangeUI", 0);
  }

  if (hold_progress) hold_progress->fill = std::clamp(held_seconds / kHoldSeconds, 0.0f, 1.0f);

  if (code_panel && code_panel->active_in_scene() && !code_done && !started) {
    // At 0.2 per second the scroll takes 5 seconds from 1 to 0.
    code_left -= 0.2f * dt;
    if (code_scroll) code_scroll->set_value(code_left);
    if (code_left <= 0) {
      // Set at once, or each later frame with the panel still up would start another routine.
      code_done = true;
      host_.start(ShowStartAnimationLater());
    }
  }
}

// ---- the hold ----

void BootCeremony::hold() {
  Scene& scene = host_.scene();
  show(hold_marker, true);
  held_seconds += scene.dt();
  // opened lets this fire once, even if the touch goes on past 3 seconds.
  if (held_seconds >= kHoldSeconds && !opened) {
    log_line("730k is start");
    opened = true;
    show(hold_area, false);
    if (text_info) text_info->text = "智能量子计算机730K已成功开启，请稍等...";
    host_.start(ShowPadLater());
  }
  if (!hold_marker) return;
  Vec3 lp = hold_marker->local_position();
  // fabs sets the direction instead of flipping it, so a marker still past a limit on the next
  // frame keeps heading back.
  if (lp.y > 256) marker_speed = -std::fabs(marker_speed);
  if (lp.y < -200) marker_speed = std::fabs(marker_speed);
  Vec3 up = hold_marker->local_rotation() * Vec3(0, 1, 0);
  hold_marker->set_local_position(lp + up * (marker_speed * scene.dt()));
}

void BootCeremony::release() {
  // Only an unbroken hold counts: after 2.9 seconds and a lift, the next touch starts from 0.
  held_seconds = 0;
  show(hold_marker, false);
}

Routine BootCeremony::ShowPadLater() {
  co_await wait_seconds(4.0f);
  show(pad_panel, true);
}

// ---- the pad ----

void BootCeremony::press_pad() {
  const int n = static_cast<int>(pad_lamps.size());
  if (n == 0) {
    show(code_panel, true);
    return;
  }
  // With 6 lamps, presses 1 to 5 light lamps 0 to 4; the sixth reaches n - 1, lights the last one
  // and opens the code panel. Further presses are held at that index.
  ++pad_presses;
  if (pad_presses < n - 1) {
    if (Image* i = pad_lamps[static_cast<size_t>(pad_presses)]) i->set_enabled(true);
  } else {
    pad_presses = n - 1;
    if (Image* i = pad_lamps.back()) i->set_enabled(true);
    show(code_panel, true);
  }
}

bool BootCeremony::pad_key(const KeyEvent& k) {
  int d = key_digit(k.key);
  if (d < 0 || k.ctrl || !pad_panel || !pad_panel->active_in_scene()) return false;
  // the key with that label, pressed as a tap would (its sound included); a digit the pad does
  // not show still counts, since the keys are not told apart
  for (Button* b : pad_keys)
    if (b && b->label() == std::to_string(d) && b->active_and_enabled() && b->interactable) {
      b->click();
      return true;
    }
  press_pad();
  return true;
}

// ---- start and reveal ----

Routine BootCeremony::ShowStartAnimationLater() {
  co_await wait_seconds(3.0f);
  show(start_panel, true);
  show(pad_panel, false);
  // step() does not act on these fresh values, because hiding the pad also took its child, the
  // code panel, out of the scene.
  code_done = false;
  code_left = 1;
  host_.start(EndStartAnimation());
}

Routine BootCeremony::EndStartAnimation() {
  co_await wait_seconds(16.0f);
  show(start_panel, false);
  if (on_started) on_started();
  started = true;
  host_.start(RevealMainView());
  // The picture is opaque after 0.5 seconds, so RevealMainView(), which waits 1 second, swaps the
  // view behind it.
  if (reveal_picture) {
    reveal_picture->object().set_active(true);
    tween_alpha(*reveal_picture, 1.0f, 0.5f);
  }
}

Routine BootCeremony::RevealMainView() {
  co_await wait_seconds(1.0f);
  if (on_reveal) on_reveal();
  show(icon, false);
  show(loading_picture, false);
  if (reveal_picture) tween_alpha(*reveal_picture, 0.0f, 1.0f);
  host_.start(HideRevealPicture());
}

Routine BootCeremony::HideRevealPicture() {
  co_await wait_seconds(1.0f);
  if (reveal_picture) reveal_picture->object().set_active(false);
}

}  // namespace qz
