#pragma once
#include <cstdint>
#include <string>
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
  float scale = 1.0f;      // how far fitting shrank the text (1: not at all)
  bool truncated = false;  // a line ends in "…" because the text goes on beyond the box
  // Set by an owner that keeps the layout (a text component): a new number for every new content,
  // so a drawer may keep what it made of it. 0: not kept.
  uint64_t serial = 0;
  static uint64_t next_serial();
};

// How a text is set and how it keeps to its box.
struct TextStyle {
  static constexpr float kReadableMinimum = 18.0f;  // canvas units: 12 px at 1280 × 720
  float size = 32;
  bool wrap = true;
  HAlign halign = HAlign::Left;
  VAlign valign = VAlign::Top;
  uint32_t rgba = 0xFFFFFFFFu;
  float line_spacing = 1.0f;
  // Keep to the box: shrink down to the readable minimum, then end a line that is still too
  // long with "…" and drop the lines that would cross the bottom edge (the last one kept ends
  // in "…"). Never a glyph cut in half at an edge.
  bool fit = true;
  float min_size = 0;  // the readable minimum; 0: 60 % of the size, not below kReadableMinimum
  float readable_minimum() const;
};

// Lays out UTF-8 text with rich tags (<color=#RRGGBB[AA]>, <b>, <size=N> and their closers).
// box_w <= 0 means unbounded width (no wrapping); box_h <= 0 aligns to the top.
TextLayoutResult layout_text(const Font& font, std::string_view utf8, float size, float box_w,
                             float box_h, bool wrap, HAlign halign, VAlign valign, uint32_t rgba,
                             float line_spacing = 1.0f);

// Lays the text out in a box of box_w × box_h (<= 0: unbounded that way) as the style says.
TextLayoutResult layout_fitted(const Font& font, std::string_view utf8, const TextStyle& style,
                               float box_w, float box_h);

// Rows of label and value pairs: row i shows labels[i] in a column label_w wide and line i of
// `values` beside it, each fitted on one line in its own cell, so a long value can never push
// a value into the row of another label. The rows share the box's height.
TextLayoutResult layout_pairs(const Font& font, const std::vector<std::string>& labels,
                              std::string_view values, const TextStyle& style, float label_w,
                              uint32_t label_rgba, float box_w, float box_h);

// Preferred size with the default font; max_w <= 0: no wrapping.
Vec2 measure_text(std::string_view utf8, float size, float max_w, float line_spacing = 1.0f);

}  // namespace qz
