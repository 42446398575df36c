#pragma once
// Draws a DrawList into RGBA pixels on the CPU, for `shot` in the browser build's node runner
// (which has neither SDL nor WebGL).
//  [x] coloured and textured triangles, RGBA8 and Alpha8 textures, bilinear sampling
//  [x] clip rectangles, straight alpha blending, canvas letterboxed into the picture, black bars
//  [ ] no edge antialiasing (pixel centres decide coverage, as the SDL software renderer does)
//  [ ] no region drawn over the last picture: each changed frame is drawn whole
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/backend.hpp"
#include "engine/render/draw_list.hpp"

namespace qz {

// out: w*h*4 bytes, rows top to bottom.
void soft_render(const DrawList& list, int w, int h, std::vector<uint8_t>& out,
                 float canvas_w = kCanvasWidth, float canvas_h = kCanvasHeight);
// The same into w*h*4 bytes the caller holds (nothing of them need be set before).
void soft_render(const DrawList& list, int w, int h, uint8_t* out, float canvas_w = kCanvasWidth,
                 float canvas_h = kCanvasHeight);

// The same picture written as a PNG; false with the reason in `why` (or on stderr) when it
// cannot be.
bool soft_render_to_png(const DrawList& list, int w, int h, const std::string& path, std::string* why = nullptr,
                        float canvas_w = kCanvasWidth, float canvas_h = kCanvasHeight);

// The rasteriser behind the backend table; the picture stays in pixels() (rows top to bottom).
// A face that shows it elsewhere (the page's 2D canvas) presents it by overriding present().
class SoftBackend : public PictureBackend {
 public:
  void draw(const DrawList& list, int out_w, int out_h, const Rect*) override {
    size_t n = size_t(std::max(out_w, 0)) * size_t(std::max(out_h, 0)) * 4;
    // the page's picture is millions of pixels: kept from frame to frame, never cleared twice
    if (n != size_) {
      pixels_.reset(n ? new uint8_t[n] : nullptr);
      size_ = n;
    }
    width_ = out_w;
    height_ = out_h;
    soft_render(list, out_w, out_h, pixels_.get(), list.canvas().x, list.canvas().y);
  }
  std::vector<uint8_t> picture() const override {
    return pixels_ ? std::vector<uint8_t>(pixels_.get(), pixels_.get() + size_) : std::vector<uint8_t>();
  }
  const uint8_t* pixels() const { return pixels_.get(); }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  std::unique_ptr<uint8_t[]> pixels_;
  size_t size_ = 0;
  int width_ = 0, height_ = 0;
};

}  // namespace qz
