#include "app/frame_loop.hpp"

#include <chrono>

#include "app/on_set.hpp"
#include "engine/frame/frame_builder.hpp"

namespace qz {

namespace {
using Clock = std::chrono::steady_clock;
constexpr Clock::time_point kUntimed{};  // made by the compiler: a copy costs no call at -Oz
double ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}
}  // namespace

FrameLoop::Result FrameLoop::frame(float dt, Between between) {
  Result r;
  cost_ = Cost{};
  RemoteCues* remote = between == Between::Nothing ? nullptr : remote_;
  if (remote) remote->before_frame();
  if (between == Between::CuesAndRemote) host_.on_set().pump(dt);
  Scene& scene = host_.scene();  // fetched after the cues: a take replaces it
  Clock::time_point t0 = kUntimed, t1 = kUntimed, t2 = kUntimed, t3 = kUntimed;
  if (timed) t0 = Clock::now();
  scene.step(dt);
  if (timed) t1 = Clock::now();
  cost_.step_ms = ms(t0, t1);
  if (host_.quit_requested()) {
    r.quit = true;
    if (remote) remote->after_draw();  // a cue that quit the app is still answered
    return r;
  }
  if (text_input_) text_input_->follow(text_input_place(scene));
  if (presenter_) {
    // the list on screen is the one the recorded build made (drawn, or found the same)
    const DrawInputs::Plan plan = keep_lists && shown_ok_ ? inputs_.plan(scene) : DrawInputs::Plan::Whole;
    if (plan == DrawInputs::Plan::Keep && presenter_->settled()) {
      // the list on screen is the one a build would make: nothing it reads changed
      r.built = false;
      if (timed) t2 = t3 = Clock::now();
    } else {
      // a partial build copies the unchanged objects' part of the list on screen
      build_draw_list(scene, list_, keep_lists ? &inputs_ : nullptr,
                      plan == DrawInputs::Plan::Whole ? nullptr : &presenter_->on_screen());
      if (timed) t2 = Clock::now();
      if (keep_lists && inputs_.built_same() && presenter_->settled()) {
        // built in part into the list on screen, every byte: nothing to compare or draw
        r.shown = Presenter::Shown::Same;
      } else {
        r.shown = presenter_->show(list_);
      }
      if (timed) t3 = Clock::now();
      shown_ok_ = r.shown == Presenter::Shown::Same || r.shown == Presenter::Shown::Drawn;
    }
    cost_.build_ms = ms(t1, t2);
    cost_.present_ms = ms(t2, t3);
  } else if (check_) {
    check_->frame(scene);
  }
  if (remote) remote->after_draw();
  return r;
}

}  // namespace qz
