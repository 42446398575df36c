/*
 * Counts a clock of hours, minutes and seconds down to zero, then shows a banner and plays its
 * sound. The target values hold what the user set and the current values what is left; `Reload`
 * copies the first over the second. `isStart` marks a run in progress and `canTimer` whether it is
 * counting, so a paused run has the first true and the second false. `on_frame` passes time to
 * `run_down`, and the labels are rewritten from the current values afterwards.
 */
#include "devices/countdown_timer.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/scene.hpp"
#include "engine/text/format.hpp"

namespace qz {

CountdownTimer::CountdownTimer() {
  field("text_sec1", text_sec1);
  field("text_sec2", text_sec2);
  field("text_min1", text_min1);
  field("text_hour1", text_hour1);
  field("btn_start", btn_start);
  field("btn_pase", btn_pause);
  field("endUI", endUI);
  field("endAudio", endAudio);
  field("img_start", img_start);
  scalar("targetSec", targetSec);
  scalar("targetMin", targetMin);
  scalar("targetHour", targetHour);
  scalar("currentSec", currentSec);
  scalar("currentMin", currentMin);
  scalar("currentHour", currentHour);
  scalar("canTimer", canTimer);
  scalar("isStart", isStart);
}

// Wraps a single step around 0 to 59: 60 becomes 0 and -1 becomes 59. Hours use the same range.
int CountdownTimer::CheckValue(int value) {
  if (value < 0) return 59;
  if (value > 59) return 0;
  return value;
}

void CountdownTimer::Reload() {
  currentSec = static_cast<float>(targetSec);
  currentMin = static_cast<float>(targetMin);
  currentHour = static_cast<float>(targetHour);
}

// The banner is looked up by the name `TimerStop` and its sound and button are taken from the same
// object, so this replaces whatever was set in those two fields before.
void CountdownTimer::on_first_frame() {
  endUI = object().find("TimerStop");
  endAudio = endUI ? endUI->get<AudioSource>() : nullptr;
  Reload();
  if (btn_pause) btn_pause->interactable = false;
  if (btn_start) btn_start->add_listener([this] { StartStop(); });
  if (btn_pause) btn_pause->add_listener([this] { Pause(); });
  if (endUI)
    if (auto* b = endUI->get<Button>()) b->add_listener([this] { Dismiss(); });
  if (endUI) {
    Vec3 s = endUI->local_scale();
    endUI->set_local_scale(Vec3(0, s.y, s.z));
  }
  refresh();
}

void CountdownTimer::ChangeTimerValue(const std::string& value) {
  if (value.empty() || isStart) return;
  struct Step {
    const char* name;
    int CountdownTimer::*target;
    float CountdownTimer::*current;
    int delta;
  };
  // Each step name selects a target and its current value as a pair, so one loop serves all six
  // buttons.
  static const Step kSteps[] = {
      {"hour+", &CountdownTimer::targetHour, &CountdownTimer::currentHour, 1},
      {"hour-", &CountdownTimer::targetHour, &CountdownTimer::currentHour, -1},
      {"min+", &CountdownTimer::targetMin, &CountdownTimer::currentMin, 1},
      {"min-", &CountdownTimer::targetMin, &CountdownTimer::currentMin, -1},
      {"sec+", &CountdownTimer::targetSec, &CountdownTimer::currentSec, 1},
      {"sec-", &CountdownTimer::targetSec, &CountdownTimer::currentSec, -1},
  };
  for (const Step& st : kSteps) {
    if (value != st.name) continue;
    this->*st.target = CheckValue(this->*st.target + st.delta);
    // The current value follows its target at once, so the next refresh shows the step.
    this->*st.current = static_cast<float>(this->*st.target);
    return;
  }
}

void CountdownTimer::set_label(const char* s) {
  if (!btn_start) return;
  if (Text* t = btn_start->object().get_in_children<Text>()) t->text = s;
  // The icon is chosen by comparing the label text, so this string must stay equal to the one
  // `StartStop` passes when a run begins.
  bool running = std::string(s) == "结束计时";
  if (img_start && (running ? _stopIcon : _playIcon)) img_start->sprite = running ? _stopIcon : _playIcon;
}

void CountdownTimer::StartStop() {
  if (isStart) {
    canTimer = false;
    isStart = false;
    set_label("开始计时");
    Reload();
    if (btn_pause) btn_pause->interactable = false;
    return;
  }
  canTimer = true;
  isStart = true;
  set_label("结束计时");
  if (btn_pause) btn_pause->interactable = true;
  // A banner still open means the last run left the clock at zero. Its tween is ended before the
  // scale is set, or the tween would open or close it further, and the targets are loaded again
  // for the new run.
  if (endUI && endUI->local_scale().x > 0) {
    scene().tweens().kill(endUI, Channel::ScaleX);
    Vec3 s = endUI->local_scale();
    endUI->set_local_scale(Vec3(0, s.y, s.z));
    if (endAudio) endAudio->stop();
    Reload();
  }
}

void CountdownTimer::Pause() {
  if (isStart) canTimer = !canTimer;
}

void CountdownTimer::Dismiss() {
  if (endUI) tween_scale_x(*endUI, 0.0f, 0.1f);
  Reload();
  if (endAudio) endAudio->stop();
}

void CountdownTimer::on_frame(float dt) {
  if (dt <= Scene::kMotionStepMax) {
    run_down(dt);
  } else {
    // a catch-up step: run down minute by minute as the frames would have, each crossing of a
    // minute taking the frame that crosses it, so the clock and the banner are as if watched
    float left = dt;
    while (left > 0 && canTimer) {
      // The extra 1/60 s pushes the seconds below zero so that the minute is borrowed; at exactly
      // 0 seconds the part would otherwise be 0 and the loop would not end. With 1 min 10 s left
      // and a step of 100 s, the parts are about 10.02 and 59.02, then `canTimer` turns false and
      // the rest is dropped.
      float part = std::min(left, std::max(currentSec, 0.0f) + 1.0f / 60.0f);
      run_down(part);
      left -= part;
    }
  }
  refresh();
}

void CountdownTimer::run_down(float dt) {
  if (canTimer) {
    currentSec -= dt;
    if (currentSec < 0) {
      if (currentMin > 0) {
        currentMin -= 1;
        currentSec = 59;
      } else if (currentHour > 0) {
        currentHour -= 1;
        currentMin = 59;
        currentSec = 59;
      } else {
        currentMin = 0;
        currentHour = 0;
      }
    }
    // Tested after the borrow, so a clock that has just taken a minute or an hour does not end
    // here.
    if (currentMin <= 0 && currentSec <= 0 && currentHour <= 0) {
      currentSec = currentMin = currentHour = 0;
      if (endUI) {
        scene().tweens().kill(endUI, Channel::ScaleX);
        Vec3 s = endUI->local_scale();
        endUI->set_local_scale(Vec3(1, s.y, s.z));
      }
      if (endAudio && !endAudio->is_playing()) endAudio->play();
      canTimer = false;
      isStart = false;
      set_label("开始计时");
    }
  }
}

void CountdownTimer::refresh() {
  float whole = std::floor(currentSec);
  if (text_sec1) text_sec1->text = format_pattern(whole, "0 0");
  if (text_sec2) text_sec2->text = format_pattern(currentSec - whole, ".0 0");
  if (text_min1) text_min1->text = format_pattern(currentMin, "0 0");
  if (text_hour1) text_hour1->text = format_pattern(currentHour, "0 0");
}

}  // namespace qz
