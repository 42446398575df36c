#pragma once
#include <memory>

// One frame, as every face runs it (the window, the page, the headless face, the window's demo
// runs): what runs between frames, the scene's step, the frame builder's draw list, the presenter.
// The face delivers its own input first and keeps its own clock.
#include "app/host.hpp"
#include "app/platform.hpp"
#include "engine/frame/draw_inputs.hpp"
#include "engine/frame/text_input.hpp"
#include "engine/render/draw_list.hpp"
#include "engine/render/presenter.hpp"

namespace qz {

class FrameLoop {
 public:
  // What runs before the step.
  enum class Between {
    Nothing,        // a frame inside a cue or a script line, which runs its own turn
    Remote,         // remote cues only (a script's frames: the runner pumps the cue sheet)
    CuesAndRemote,  // remote cues, then the cue sheet and takes (a take builds the scene anew)
  };
  struct Result {
    bool quit = false;  // the app asked to quit during the step: nothing was drawn or typed
    Presenter::Shown shown = Presenter::Shown::Same;
    // false when the list on screen was kept: nothing the draw list reads changed since it was
    // built (shown is Same then)
    bool built = true;
  };
  // How long the last frame's parts took, in milliseconds.
  struct Cost {
    double step_ms = 0, build_ms = 0, present_ms = 0;
  };

  // presenter: null where nothing is shown (headless); text_input: null where nothing is typed
  // through the face (headless: scripts type).
  FrameLoop(Host& host, Presenter* presenter, TextInputSink* text_input)
      : host_(host), presenter_(presenter), text_input_(text_input) {}

  void set_remote(RemoteCues* remote) { remote_ = remote; }
  // Whether cost() is measured. The page reads the clock only while a script takes its figures:
  // there each reading is a call out of the wasm.
  bool timed = true;
  // Whether a frame that changed nothing the draw list reads keeps the list on screen instead of
  // building it again (off: every frame builds, the reference the check compares with).
  bool keep_lists = true;
  // Where nothing is shown (headless): every frame decides as a shown frame would whether its
  // list may be kept and, where it is, builds it whole beside it and compares the two.
  void check_kept_lists() { check_ = std::make_unique<KeptListCheck>(); }
  const KeptListCheck* kept_list_check() const { return check_.get(); }
  Result frame(float dt, Between between);
  const Cost& cost() const { return cost_; }

 private:
  Host& host_;
  Presenter* presenter_;
  TextInputSink* text_input_;
  RemoteCues* remote_ = nullptr;
  DrawList list_;
  DrawInputs inputs_;
  bool shown_ok_ = false;  // the last list shown is on screen (drawn, or found the same)
  std::unique_ptr<KeptListCheck> check_;
  Cost cost_;
};

}  // namespace qz
