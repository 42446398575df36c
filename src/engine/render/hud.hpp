#pragma once
#include <cstdint>

#include "engine/render/draw_list.hpp"

namespace qz {

// HUD palette shared by the screens.
inline constexpr uint32_t kHudGround = 0x0A1424FFu;  // near-black navy
inline constexpr uint32_t kHudCyan = 0x35E0FFFFu;
inline constexpr uint32_t kHudWhite = 0xE8F4FFFFu;

// Dark translucent fill, thin accent border and corner brackets. alpha multiplies everything.
void hud_panel(DrawList& dl, Rect r, uint32_t accent, float alpha);
// Segmented gauge: `segments` cells with gaps, the first round(fraction·segments) lit. Fills from the
// left, or from the bottom when the rect is taller than wide.
void hud_gauge_segments(DrawList& dl, Rect r, float fraction, int segments, uint32_t on_rgba,
                        uint32_t off_rgba);
// Arc of a ring; degrees counter-clockwise from +x (canvas y up), from_deg to to_deg.
void hud_ring(DrawList& dl, Vec2 centre, float radius, float thickness, float from_deg, float to_deg,
              uint32_t rgba);
// Faint horizontal lines every 4 units across the rect, white at `alpha`.
void hud_scanlines(DrawList& dl, Rect r, float alpha);
// Button plate: tinted fill (brighter when pressed), accent border and cut corners marks.
// How a button plate shows its state: under a mouse, standing for the current choice, pressed.
enum class ButtonLook { Normal, Hover, Selected, Pressed };
void hud_button(DrawList& dl, Rect r, ButtonLook look, uint32_t accent);

}  // namespace qz
