#pragma once
// Draws a DrawList into RGBA pixels on the CPU, for `shot` in the browser build's node runner
// (which has neither SDL nor WebGL).
//  [x] coloured and textured triangles, RGBA8 and Alpha8 textures, bilinear sampling
//  [x] clip rectangles, straight alpha blending, canvas letterboxed into the picture, black bars
//  [ ] no edge antialiasing (pixel centres decide coverage, as the SDL software renderer does)
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/draw_list.hpp"

namespace qz {

// out: w*h*4 bytes, rows top to bottom.
void soft_render(const DrawList& list, int w, int h, std::vector<uint8_t>& out,
                 float canvas_w = kCanvasWidth, float canvas_h = kCanvasHeight);

// The same picture written as a PNG; false with the reason in `why` (or on stderr) when it
// cannot be.
bool soft_render_to_png(const DrawList& list, int w, int h, const std::string& path, std::string* why = nullptr,
                        float canvas_w = kCanvasWidth, float canvas_h = kCanvasHeight);

}  // namespace qz
