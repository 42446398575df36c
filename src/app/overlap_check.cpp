#include "app/overlap_check.hpp"

#include <algorithm>
#include <vector>

#include "engine/core/scene.hpp"
#include "engine/frame/frame_builder.hpp"
#include "engine/ui/widgets.hpp"
#include "shell/panel_dim.hpp"

namespace qz {

namespace {

enum class Kind { Text, Panel, Backdrop };

struct Item {
  Kind kind;
  const Object* obj;
  int order;
  std::vector<Rect> boxes;  // a text's lines, a panel's rect; canvas units, clipped
};

bool meets(const Rect& a, const Rect& b) {
  Rect i = a.intersect(b);
  return i.w > 2.0f && i.h > 2.0f;  // touching edges and antialiasing are no overlap
}

// The laid-out lines of a text in canvas units: glyph pens grouped by baseline, each line from
// its first pen to its last glyph's end, from a little below the cap height to the descent.
std::vector<Rect> text_lines(const Text& t, const Rect& bounds, const Rect& clip) {
  std::vector<Rect> out;
  Vec2 size = t.object().size();
  if (size.x <= 0 || size.y <= 0) return out;
  const TextLayoutResult& lay = t.layout(size);
  float sx = bounds.w / size.x, sy = bounds.h / size.y;
  size_t i = 0;
  while (i < lay.glyphs.size()) {
    const GlyphPlacement& g0 = lay.glyphs[i];
    float x0 = g0.x, x1 = g0.x, top = g0.y, bottom = g0.y;
    size_t j = i;
    for (; j < lay.glyphs.size() && std::abs(lay.glyphs[j].y - g0.y) < 0.5f; ++j) {
      const GlyphPlacement& g = lay.glyphs[j];
      float adv = g.cp >= 0x2E80 ? g.size : g.size * 0.55f;
      x0 = std::min(x0, g.x);
      x1 = std::max(x1, g.x + adv);
      top = std::min(top, g.y - g.size * 0.8f);
      bottom = std::max(bottom, g.y + g.size * 0.15f);
    }
    Rect r{bounds.x + x0 * sx, bounds.top() - bottom * sy, (x1 - x0) * sx, (bottom - top) * sy};
    r = r.intersect(clip);
    if (!r.empty()) out.push_back(r);
    i = j;
  }
  return out;
}

void collect(const Object& o, float alpha, Rect clip, const Rect& canvas, std::vector<Item>& out,
             int& order) {
  if (!o.active_self() || o.destroyed()) return;
  Vec3 sc = o.local_scale();
  if (sc.x == 0.0f || sc.y == 0.0f) return;
  float a = alpha;
  if (auto* g = o.get<CanvasGroup>(); g && g->enabled()) a *= g->alpha;
  if (a <= 0.02f) return;
  Rect bounds = canvas_bounds(o);
  if (o.get<RectMask>()) clip = clip.intersect(bounds);
  if (o.get<OverLayer>()) out.push_back({Kind::Backdrop, &o, order++, {bounds}});
  for (auto& c : o.components()) {
    if (auto* img = dynamic_cast<const Image*>(c.get()); img && img->enabled()) {
      float ia = img->color.a * a;
      bool drawn = img->sprite || img->solid || img->frame != Image::Frame::None;
      Rect r = bounds.intersect(clip);
      if (!drawn || r.empty()) continue;
      bool whole = r.w * r.h >= 0.95f * canvas.w * canvas.h;
      if (whole && (ia >= 0.3f || o.get<PanelDim>())) {
        if (ia >= 0.3f) out.push_back({Kind::Backdrop, &o, order++, {r}});
      } else if (!whole && ia >= 0.5f && !img->sprite &&
                 (img->frame == Image::Frame::Panel || img->frame == Image::Frame::Button || img->solid)) {
        out.push_back({Kind::Panel, &o, order++, {r}});
      }
    } else if (auto* t = dynamic_cast<const Text*>(c.get())) {
      if (!t->enabled() || t->text.empty() || t->color.a * a <= 0.05f) continue;
      std::vector<Rect> lines = text_lines(*t, bounds, clip);
      if (!lines.empty()) out.push_back({Kind::Text, &o, order++, std::move(lines)});
    }
  }
  for (auto& ch : o.children()) collect(*ch, a, clip, canvas, out, order);
}

bool related(const Object* a, const Object* b) { return a == b || a->is_ancestor_of(b) || b->is_ancestor_of(a); }

}  // namespace

std::string texts_overlapping(Scene& scene, Object& under) {
  Vec2 cs = scene.canvas_size();
  Rect canvas{0, 0, cs.x, cs.y};
  std::vector<Item> items;
  int order = 0;
  float alpha = 1.0f;
  for (const Object* p = under.parent(); p; p = p->parent())
    if (auto* g = p->get<CanvasGroup>(); g && g->enabled()) alpha *= g->alpha;
  collect(under, alpha, canvas, canvas, items, order);
  // the backdrop most recently drawn before each item: two items with different ones are apart
  std::vector<int> layer(items.size(), -1);
  int last = -1;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind == Kind::Backdrop) last = items[i].order;
    layer[i] = last;
  }
  // a text wholly under a panel drawn later in its layer is not seen at all: nothing to judge
  std::vector<bool> hidden(items.size(), false);
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind != Kind::Text) continue;
    for (size_t j = i + 1; j < items.size() && !hidden[i]; ++j) {
      if (items[j].kind != Kind::Panel || layer[j] != layer[i] || related(items[i].obj, items[j].obj)) continue;
      const Rect& p = items[j].boxes[0];
      bool all = true;
      for (const Rect& r : items[i].boxes) all = all && p.intersect(r) == r;
      hidden[i] = all;
    }
  }
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind != Kind::Text || hidden[i]) continue;
    for (size_t j = i + 1; j < items.size(); ++j) {
      const Item& b = items[j];
      if (b.kind == Kind::Backdrop || hidden[j] || layer[j] != layer[i] || related(items[i].obj, b.obj)) continue;
      bool hit = false;
      for (const Rect& r : items[i].boxes)
        for (const Rect& q : b.boxes) hit = hit || meets(r, q);
      if (!hit) continue;
      out += items[i].obj->path() + (b.kind == Kind::Text ? " overlaps " : " lies under ") + b.obj->path() + "; ";
    }
  }
  return out;
}

}  // namespace qz
