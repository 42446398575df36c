/*
 * Draws HUD widgets by appending plain rectangles and quads to a draw list, keeping no state
 * between calls. Panels and buttons layer a ground fill, a border and corner brackets through two
 * shared helpers, so the order of calls sets what lies on top. Empty rectangles draw nothing, and
 * fractions and angles are checked before they reach integer conversions or trigonometry.
 */
#include "engine/render/hud.hpp"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

// The vertical bars are shortened by t at both ends so the corners are covered once; overlapping
// translucent bars would blend twice there.
void frame(DrawList& dl, Rect r, float t, uint32_t c) {
  dl.rect(Rect{r.x, r.y, r.w, t}, c);
  dl.rect(Rect{r.x, r.top() - t, r.w, t}, c);
  dl.rect(Rect{r.x, r.y + t, t, r.h - 2 * t}, c);
  dl.rect(Rect{r.right() - t, r.y + t, t, r.h - 2 * t}, c);
}

void brackets(DrawList& dl, Rect r, float len, float t, uint32_t c) {
  // Half of each side is the limit, so neighbouring brackets cannot overlap: a 30 by 10 rect cuts
  // a length of 22 to 5.
  len = std::min({len, r.w * 0.5f, r.h * 0.5f});
  if (!(len > t)) return;
  // bottom-left, bottom-right, top-right, top-left: one horizontal and one vertical bar each
  dl.rect(Rect{r.x, r.y, len, t}, c);
  dl.rect(Rect{r.x, r.y + t, t, len - t}, c);
  dl.rect(Rect{r.right() - len, r.y, len, t}, c);
  dl.rect(Rect{r.right() - t, r.y + t, t, len - t}, c);
  dl.rect(Rect{r.right() - len, r.top() - t, len, t}, c);
  dl.rect(Rect{r.right() - t, r.top() - len, t, len - t}, c);
  dl.rect(Rect{r.x, r.top() - t, len, t}, c);
  dl.rect(Rect{r.x, r.top() - len, t, len - t}, c);
}

}  // namespace

void hud_panel(DrawList& dl, Rect r, uint32_t accent, float alpha) {
  if (r.empty() || !(alpha > 0)) return;
  // The palette colour is opaque, so its alpha byte is replaced by 0xC8 before fading; alpha 0.5
  // turns 200 into 100.
  dl.rect(r, rgba_fade((kHudGround & 0xFFFFFF00u) | 0xC8u, alpha));
  frame(dl, r, 1.0f, rgba_fade(accent, 0.45f * alpha));
  brackets(dl, r, 22.0f, 3.0f, rgba_fade(accent, alpha));
}

void hud_gauge_segments(DrawList& dl, Rect r, float fraction, int segments, uint32_t on_rgba,
                        uint32_t off_rgba) {
  if (r.empty() || segments <= 0) return;
  segments = std::min(segments, 1000);
  // clamp would let NaN through to lround. Infinity also reads as empty, not full.
  if (!std::isfinite(fraction)) fraction = 0;
  fraction = std::clamp(fraction, 0.0f, 1.0f);
  // Rounds halves up: 0.5 of 5 segments is 2.5, which lights 3.
  int lit = static_cast<int>(std::lround(fraction * static_cast<float>(segments)));
  bool vertical = r.h > r.w;
  float length = vertical ? r.h : r.w;
  float cell = length / static_cast<float>(segments);
  // A quarter of the cell, at most 4 units: a cell of 20 gets a gap of 4, a cell of 8 a gap of 2.
  float gap = std::min(cell * 0.25f, 4.0f);
  for (int i = 0; i < segments; ++i) {
    float a = static_cast<float>(i) * cell;
    uint32_t c = i < lit ? on_rgba : off_rgba;
    if (vertical) {
      dl.rect(Rect{r.x, r.y + a, r.w, cell - gap}, c);
    } else {
      dl.rect(Rect{r.x + a, r.y, cell - gap, r.h}, c);
    }
  }
}

void hud_ring(DrawList& dl, Vec2 centre, float radius, float thickness, float from_deg, float to_deg,
              uint32_t rgba) {
  if (!(radius > 0) || !(thickness > 0) || !std::isfinite(from_deg) || !std::isfinite(to_deg)) return;
  float span = std::clamp(to_deg - from_deg, -360.0f, 360.0f);
  if (span == 0) return;
  // Slices span at most 4 degrees: a 90-degree arc takes 23. A negative span keeps its sign and
  // runs clockwise.
  int steps = std::max(4, static_cast<int>(std::ceil(std::fabs(span) / 4.0f)));
  float inner = std::max(0.0f, radius - thickness * 0.5f), outer = radius + thickness * 0.5f;
  constexpr float kRad = 3.14159265358979f / 180.0f;
  for (int i = 0; i < steps; ++i) {
    float a0 = (from_deg + span * static_cast<float>(i) / static_cast<float>(steps)) * kRad;
    // Computed from i + 1 with the same formula as a0, so adjacent slices meet without accumulated
    // drift.
    float a1 = (from_deg + span * static_cast<float>(i + 1) / static_cast<float>(steps)) * kRad;
    Vec2 d0{std::cos(a0), std::sin(a0)}, d1{std::cos(a1), std::sin(a1)};
    const Vec2 c[4] = {centre + d0 * inner, centre + d0 * outer, centre + d1 * outer, centre + d1 * inner};
    dl.quad(c, rgba);
  }
}

void hud_scanlines(DrawList& dl, Rect r, float alpha) {
  if (r.empty() || !(alpha > 0)) return;
  uint32_t c = rgba_fade(0xFFFFFFFFu, alpha);
  // The last line is trimmed to the rect: at height 8.5 the lines start at 0, 4 and 8, the last
  // 0.5 tall.
  for (float y = r.y; y < r.top(); y += 4.0f) dl.rect(Rect{r.x, y, r.w, std::min(1.0f, r.top() - y)}, c);
}

void hud_button(DrawList& dl, Rect r, ButtonLook look, uint32_t accent) {
  if (r.empty()) return;
  float fill = 0.14f, edge = 0.7f, width = 1.0f;
  switch (look) {
    case ButtonLook::Normal: break;
    case ButtonLook::Hover: fill = 0.24f; edge = 0.95f; break;
    case ButtonLook::Selected: fill = 0.32f; edge = 1.0f; width = 2.0f; break;
    case ButtonLook::Pressed: fill = 0.42f; edge = 1.0f; width = 2.0f; break;
  }
  // The dark ground goes down first, so the thin accent tint keeps its contrast over whatever lies
  // behind.
  dl.rect(r, rgba_fade(kHudGround, 0.85f));
  dl.rect(r, rgba_fade(accent, fill));
  frame(dl, r, width, rgba_fade(accent, edge));
  brackets(dl, r, 12.0f, 2.0f, accent);
  // the current choice also carries a mark along its left edge, readable without colour
  if (look == ButtonLook::Selected) dl.rect(Rect{r.x, r.y + 4.0f, 5.0f, r.h - 8.0f}, accent);
}

}  // namespace qz
