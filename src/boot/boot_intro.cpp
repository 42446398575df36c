/*
 * Plays the boot screen's opening as one coroutine and then enables the target component.
 * on_create() records where the icon and ring rest, which Play() needs for the glide back after it
 * has moved both to the stage. on_frame() spins the ring independently of the playback.
 */
#include "boot/boot_intro.hpp"

#include <algorithm>

#include "engine/core/scene.hpp"

namespace qz {

namespace {
constexpr Vec3 kStage{0, 60, 0};
constexpr float kStageScale = 2.4f;
}  // namespace

BootIntro::BootIntro() {
  field("icon", icon);
  field("ring", ring);
  field("caption", caption);
  scalar("playing", playing_);
  scalar("length", length);
}

void BootIntro::on_create() {
  if (icon) icon_home_ = icon->local_position();
  if (ring) ring_home_ = ring->local_position();
}

void BootIntro::on_show() {
  // only an intro that has not yet handed over plays; a shown screen whose controller runs
  // goes straight on
  if (target && target->enabled()) return;
  start(Play());
}

void BootIntro::on_frame(float dt) {
  // dt is capped so that one long frame cannot jerk the ring round.
  if (ring && ring->active_in_scene()) ring->rotate_self(Vec3(0, 0, spin_speed * std::min(dt, Scene::kMotionStepMax)));
}

Routine BootIntro::Play() {
  playing_ = true;
  const float len = std::max(length, 1.0f);
  // With length 3, pop and glide last 0.81 s each: the glide starts at 3 - 0.81 - 0.1 = 2.09 s,
  // ends at 2.90 s, and the handover comes at 3.0 s.
  const float pop = len * 0.27f, glide = len * 0.27f;
  if (icon) {
    icon->set_local_position(kStage);
    icon->set_local_scale(Vec3(0.0f));
    tween_scale(*icon, kStageScale, pop).ease(Ease::OutBack);
  }
  if (ring) {
    ring->set_local_position(kStage);
    ring->set_local_scale(Vec3(kStageScale));
    if (auto* img = ring->get<Image>()) {
      img->fill = 0.0f;
      tween_fill(*img, 1.0f, len * 0.6f);
    }
  }
  if (caption) {
    caption->object().set_active(true);
    caption->text.clear();
    tween_text(*caption, "QUANTUM CORE 730K // COLD START", len * 0.5f);
  }
  co_await wait_seconds(len - glide - 0.1f);
  if (icon) {
    tween_local_position(*icon, icon_home_, glide).ease(Ease::InOutQuint);
    tween_scale(*icon, 1.0f, glide).ease(Ease::InOutQuint);
  }
  if (ring) {
    tween_local_position(*ring, ring_home_, glide).ease(Ease::InOutQuint);
    tween_scale(*ring, 1.0f, glide).ease(Ease::InOutQuint);
  }
  if (caption) tween_alpha(*caption, 0.0f, glide);
  co_await wait_seconds(glide + 0.1f);
  if (caption) {
    caption->object().set_active(false);
    // The fade left alpha at 0; a replay would otherwise type an invisible caption.
    caption->set_alpha(1.0f);
  }
  playing_ = false;
  if (target) target->set_enabled(true);
}

}  // namespace qz
