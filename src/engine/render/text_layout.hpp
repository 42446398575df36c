#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/render/font.hpp"
#include "engine/render/geometry.hpp"

namespace qz {

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

struct GlyphPlacement {
  char32_t cp;
  float x, y;  // pen position on the baseline, layout units, y down from the top of the box
  float size;
  uint32_t rgba;
  bool bold = false;  // drawn twice, 1 unit apart
};

struct TextLayoutResult {
  std::vector<GlyphPlacement> glyphs;  // blanks are not listed: they draw nothing
  float width = 0, height = 0;         // extent of the laid-out text
  int lines = 0;
};

// Lays out UTF-8 text with rich tags (<color=#RRGGBB[AA]>, <b>, <size=N> and their closers).
// box_w <= 0 means unbounded width (no wrapping); box_h <= 0 aligns to the top.
TextLayoutResult layout_text(const Font& font, std::string_view utf8, float size, float box_w,
                             float box_h, bool wrap, HAlign halign, VAlign valign, uint32_t rgba,
                             float line_spacing = 1.0f);

// Preferred size with the default font; max_w <= 0: no wrapping.
Vec2 measure_text(std::string_view utf8, float size, float max_w, float line_spacing = 1.0f);

}  // namespace qz
