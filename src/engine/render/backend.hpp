#pragma once
// What a renderer offers the presenter (presenter.hpp), one table of calls for every face: SDL in
// the window, WebGL in the page, the software rasteriser where neither is.
#include <cstdint>
#include <vector>

#include "engine/render/draw_list.hpp"

namespace qz {

class Backend {
 public:
  virtual ~Backend() = default;
  // False while it cannot draw yet (shaders still compiling): the frame waits, the scene does not.
  virtual bool ready() { return true; }
  // False once it is known never to draw (shaders that did not compile).
  virtual bool ok() const { return true; }
  // The target holds the last picture between frames, so that a region can be drawn over it.
  virtual bool keeps_picture() const { return false; }
  // A region drawn over the kept picture gives exactly what a whole draw gives, however it cuts
  // the pictures and triangles in it (DrawList::changed_region's `exact`).
  virtual bool draws_regions_exactly() const { return false; }
  // Draws the list into the out_w × out_h target, its canvas fitted in with black bars: the whole
  // picture, or (only where keeps_picture()) the pixels inside `region`, canvas units.
  virtual void draw(const DrawList& list, int out_w, int out_h, const Rect* region) = 0;
  // The same for a few regions at once (what changed in a frame, apart): by default their box.
  virtual void draw_regions(const DrawList& list, int out_w, int out_h, const ChangedRegions& regions) {
    const Rect box = regions.bounds();
    draw(list, out_w, out_h, &box);
  }
  // Shows what was drawn.
  virtual void present() {}
};

// A backend that draws into memory: pictures of the scene (`shot`, the ink checks).
class PictureBackend : public Backend {
 public:
  // The picture drawn last, RGBA8 rows top to bottom, out_w × out_h of that draw.
  virtual std::vector<uint8_t> picture() const = 0;
};

}  // namespace qz
