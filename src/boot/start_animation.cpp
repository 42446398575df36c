/*
 * Runs a timed start display from one clock. Showing the panel rewinds the clock, each frame
 * advances it up to `length`, and both then call `apply`, which recomputes every fill and text
 * from the elapsed time. Only the ring rotation builds up frame by frame, so a new showing does
 * not rewind it.
 */
#include "boot/start_animation.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/scene.hpp"
#include "engine/text/format.hpp"

namespace qz {

StartAnimation::StartAnimation() {
  field("percent", percent);
  field("log", log);
  field("headline", headline);
  scalar("elapsed", elapsed_);
}

void StartAnimation::on_show() {
  elapsed_ = 0;
  // -1 matches no line index, so the `apply` below writes the first log line even at time 0.
  logged_ = -1;
  if (log) log->text.clear();
  apply();
}

void StartAnimation::on_frame(float dt) {
  elapsed_ = std::min(elapsed_ + dt, length);
  for (Ring& r : rings)
    if (r.image) r.image->object().rotate_self(Vec3(0, 0, r.spin * std::min(dt, Scene::kMotionStepMax)));
  apply();
}

void StartAnimation::apply() {
  const float t = elapsed_;
  for (const Ring& r : rings) {
    if (!r.image) continue;
    float k = r.fill_seconds > 0 ? std::clamp(t / r.fill_seconds, 0.0f, 1.0f) : 1.0f;
    r.image->fill = apply_ease(Ease::OutQuad, k);
  }
  for (const Stage& s : stages) {
    float span = s.end - s.begin;
    // With begin 2 and end 6, t = 3 gives 0.25; a stage without a span jumps from 0 to 1 at its
    // end.
    float k = span > 0 ? std::clamp((t - s.begin) / span, 0.0f, 1.0f) : (t >= s.end ? 1.0f : 0.0f);
    if (s.bar) s.bar->fill = k;
    if (!s.state) continue;
    if (k <= 0)
      s.state->text = "等待";
    else if (k >= 1)
      s.state->text = "完成";
    else
      s.state->text = format_pattern(k * 100.0f, "0") + "%";
  }
  if (percent) {
    float k = length > 0 ? std::clamp(t / length, 0.0f, 1.0f) : 1.0f;
    percent->text = format_pattern(k * 100.0f, "00") + "%";
  }
  if (log && !log_lines.empty() && log_every > 0) {
    // With 1.5 s per line, t = 4 gives index 2, so three lines show.
    int upto = std::min(static_cast<int>(std::floor(t / log_every)),
                        static_cast<int>(log_lines.size()) - 1);
    if (upto != logged_) {
      logged_ = upto;
      std::string all;
      // the newest lines at the bottom; the panel holds eight
      int first = std::max(0, upto - 7);
      for (int i = first; i <= upto; ++i) {
        if (!all.empty()) all += '\n';
        all += log_lines[static_cast<size_t>(i)];
      }
      log->text = all;
    }
  }
  if (headline) headline->text = t >= length - 1.0f ? "730K 启动完成" : "730K 正在启动";
}

}  // namespace qz
