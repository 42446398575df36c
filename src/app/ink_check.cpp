/*
 * Gathers the visible texts of a subtree, then draws the scene offscreen with each one's alpha at
 * zero in turn and compares that with the full picture. The scene is changed only for the length
 * of one draw, since the alpha is put back straight after. The first text found to spill ends the
 * check with its message, so later texts go unreported.
 */
#include "app/ink_check.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/shot.hpp"
#include "engine/core/scene.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {

namespace {

void drawn_texts(Object& o, std::vector<Text*>& out) {
  // An inactive or destroyed object takes its whole subtree with it, so its children are not
  // visited either.
  if (!o.active_self() || o.destroyed()) return;
  for (auto& c : o.components())
    if (auto* t = dynamic_cast<Text*>(c.get()); t && t->enabled() && !t->text.empty() && t->color.a > 0.002f)
      out.push_back(t);
  for (auto& ch : o.children()) drawn_texts(*ch, out);
}

}  // namespace

std::string texts_ink_outside(Scene& scene, Object& under, int w, int h) {
  std::vector<Text*> texts;
  drawn_texts(under, texts);
  // one offscreen picture through the presenter, drawn whole each time
  ScenePicture picture(w, h);
  std::vector<uint8_t> all = picture.draw(scene);
  if (all.empty()) return "the frame could not be drawn";
  for (Text* t : texts) {
    float alpha = t->color.a;
    t->color.a = 0;  // drawn without it; its layout stays cached
    std::vector<uint8_t> without = picture.draw(scene);
    // Restored before the empty check, so a failed draw does not leave the text invisible.
    t->color.a = alpha;
    if (without.empty()) return "the frame could not be drawn";
    Vec3 c[4];
    t->object().world_corners(c);
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (const Vec3& p : c) {
      Vec2 q = scene.canvas_to_screen(Vec2(p.x, p.y));  // from the bottom-left corner
      // Flips y to the top-down order of the picture rows: with h 600, a corner 580 above the
      // bottom becomes 20.
      float px = q.x, py = float(h) - q.y;
      x0 = std::min(x0, px);
      x1 = std::max(x1, px);
      y0 = std::min(y0, py);
      y1 = std::max(y1, py);
    }
    const float slack = 2;  // antialiased edges
    int outside = 0, ox0 = w, oy0 = h, ox1 = -1, oy1 = -1;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        size_t i = (size_t(y) * size_t(w) + size_t(x)) * 4;
        int d = 0;
        for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(int(all[i + size_t(k)]) - int(without[i + size_t(k)])));
        if (d < 24) continue;
        float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
        // Pixel centres are tested: with a right edge at 50, column 51 (51.5) passes and column 52
        // (52.5) counts.
        if (cx >= x0 - slack && cx <= x1 + slack && cy >= y0 - slack && cy <= y1 + slack) continue;
        ++outside;
        ox0 = std::min(ox0, x);
        oy0 = std::min(oy0, y);
        ox1 = std::max(ox1, x);
        oy1 = std::max(oy1, y);
      }
    }
    if (outside > 0)
      return t->object().path() + " draws " + std::to_string(outside) + " pixels outside its rect, in " +
             std::to_string(ox0) + "," + std::to_string(oy0) + " to " + std::to_string(ox1) + "," +
             std::to_string(oy1);
  }
  return "";
}

}  // namespace qz
