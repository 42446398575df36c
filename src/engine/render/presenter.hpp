#pragma once
// Hands frames to a backend: a frame that draws the same picture as the one on screen costs one
// compare and nothing in the renderer; where the backend keeps its picture, only the region that
// changed is drawn again. Every face shows its frames through one.
#include "engine/render/backend.hpp"
#include "engine/render/draw_list.hpp"

namespace qz {

class Presenter {
 public:
  enum class Shown {
    Same,     // the picture on screen is still right
    Drawn,    // drawn and presented
    Waiting,  // the backend is not ready yet: the next frame tries again
    Failed,   // the backend never will draw
  };

  explicit Presenter(Backend& backend) : backend_(backend) {}

  // The target's size in pixels.
  void set_output(int w, int h) {
    out_w_ = w;
    out_h_ = h;
  }
  int out_w() const { return out_w_; }
  int out_h() const { return out_h_; }
  // The picture on screen is gone or stale (first frame, a new size, a picture or font that
  // arrived): the next frame is drawn whole, even if its list is the same.
  void invalidate() { lost_ = true; }
  // The desktop asks for the picture again (uncovered, restored): presented again, drawn again
  // first where the backend does not keep it.
  void expose() { exposed_ = true; }
  // Neither of those is pending: the picture on screen is that of on_screen().
  bool settled() const { return !lost_ && !exposed_; }

  // Shows this frame's list. When it is drawn, `list` and the list on screen trade places, so
  // the caller's list holds an older frame afterwards (its buffers are reused).
  Shown show(DrawList& list);

  const DrawList& on_screen() const { return shown_; }
  Backend& backend() { return backend_; }

 private:
  Backend& backend_;
  DrawList shown_;
  int out_w_ = 0, out_h_ = 0;
  bool lost_ = true;
  bool exposed_ = false;
};

}  // namespace qz
