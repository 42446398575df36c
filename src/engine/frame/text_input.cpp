/*
 * Finds the focused input field that can take typing and maps its rect and caret from canvas units
 * to the screen, or gives an empty place when there is none.
 */
#include "engine/frame/text_input.hpp"

#include <algorithm>

#include "engine/core/scene.hpp"
#include "engine/ui/input_field.hpp"

namespace qz {

namespace {

Rect on_screen(Scene& scene, Vec2 lo, Vec2 hi) {
  Vec2 a = scene.canvas_to_screen(lo), b = scene.canvas_to_screen(hi);
  return Rect{a.x, a.y, b.x - a.x, b.y - a.y};
}

}  // namespace

TextInputPlace text_input_place(Scene& scene) {
  TextInputPlace p;
  auto* f = dynamic_cast<InputField*>(scene.focused());
  if (!f || !(f->active_and_enabled() && f->interactable)) return p;
  p.field = f;
  Vec3 c[4];
  f->object().world_corners(c);
  // World corners may be turned or mirrored, so the extremes of all four give the upright box.
  Vec2 lo(std::min({c[0].x, c[1].x, c[2].x, c[3].x}), std::min({c[0].y, c[1].y, c[2].y, c[3].y}));
  Vec2 hi(std::max({c[0].x, c[1].x, c[2].x, c[3].x}), std::max({c[0].y, c[1].y, c[2].y, c[3].y}));
  p.box = on_screen(scene, lo, hi);
  Rect k = f->caret_on_canvas();
  p.caret = on_screen(scene, Vec2(k.x, k.y), Vec2(k.right(), k.top()));
  return p;
}

}  // namespace qz
