#include "app/overlap_check.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/scene.hpp"
#include "engine/frame/field_draw.hpp"
#include "engine/platform/image.hpp"
#include "engine/frame/frame_builder.hpp"
#include "engine/space/camera.hpp"
#include "engine/space/mesh.hpp"
#include "engine/ui/widgets.hpp"
#include "shell/panel_dim.hpp"

namespace qz {

namespace {

enum class Kind { Text, Panel, Backdrop, Mask, Modal, Marker };

struct Item {
  Kind kind;
  const Object* obj;
  int order;
  std::vector<Rect> boxes;  // a text's lines, a panel's or a mask's rect; canvas units, clipped
};

// What clips a text on its way down the tree: a mask's rect, and how far its content reaches
// past each edge (a scroll view's content that scrolls there shows a cut line whole later).
struct Clip {
  Rect rect;
  const Object* obj = nullptr;  // the mask; none for the canvas
  bool more_left = false, more_right = false, more_below = false, more_above = false;
};

// A picture that covers its whole rect: nearly every pixel opaque (a photo, a plate), not an
// icon or a glow with clear parts.
bool opaque_picture(const Image& img) {
  if (!img.sprite || img.preserve_aspect || img.kind != Image::Kind::Simple) return false;
  const Pixels* px = img.sprite->get_pixels();
  if (!px || px->w <= 0 || px->h <= 0) return false;
  size_t n = static_cast<size_t>(px->w) * static_cast<size_t>(px->h), solid = 0;
  for (size_t i = 0; i < n; ++i) solid += px->rgba[4 * i + 3] >= 200 ? 1 : 0;
  return solid >= n - n / 20;
}

bool meets(const Rect& a, const Rect& b) {
  Rect i = a.intersect(b);
  return i.w > 2.0f && i.h > 2.0f;  // touching edges and antialiasing are no overlap
}

Rect box_of(const Mat3& m, float x0, float top, float x1, float bottom) {
  Vec2 c[4] = {transform_point(m, {x0, top}), transform_point(m, {x1, top}), transform_point(m, {x0, bottom}),
               transform_point(m, {x1, bottom})};
  float lx = c[0].x, hx = c[0].x, ly = c[0].y, hy = c[0].y;
  for (const Vec2& p : c) {
    lx = std::min(lx, p.x), hx = std::max(hx, p.x);
    ly = std::min(ly, p.y), hy = std::max(hy, p.y);
  }
  return Rect{lx, ly, hx - lx, hy - ly};
}

// The laid-out lines of a layout in canvas units: glyph pens grouped by baseline, each line from
// its first pen to its last glyph's end, from a little below the cap height to the descent.
std::vector<Rect> layout_lines(const TextLayoutResult& lay, const Mat3& to_canvas) {
  std::vector<Rect> out;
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
    out.push_back(box_of(to_canvas, x0, top, x1, bottom));
    i = j;
  }
  return out;
}

// A scroll view whose viewport `o` is, if any (it sits on the viewport or its parent).
const ScrollView* scroll_of(const Object& o) {
  for (const Object* p : {&o, static_cast<const Object*>(o.parent())}) {
    if (!p) continue;
    if (auto* sv = p->get<ScrollView>(); sv && sv->viewport == &o && sv->content) return sv;
  }
  return nullptr;
}

struct Walk {
  const Rect canvas;
  std::vector<Item>& out;
  std::string& faults;
  int order = 0;

  // A line the clip cuts through (part shown, part hidden) where nothing scrolls it into view;
  // says so and answers true.
  bool judge_cut(const Object& o, const Rect& line, const Clip& c, const std::string& by) {
    Rect in = line.intersect(c.rect);
    if (in.empty()) return false;
    bool fault = false;
    if (line.h - in.h > 2.0f && in.h > 2.0f) {
      bool top = line.top() > c.rect.top() + 1, bottom = line.y < c.rect.y - 1;
      fault = (top && !c.more_above) || (bottom && !c.more_below);
    }
    // a field being edited scrolls sideways with its caret: only a mask's sides count
    if (!fault && c.obj && line.w - in.w > 2.0f && in.w > 2.0f) {
      bool left = line.x < c.rect.x - 1, right = line.right() > c.rect.right() + 1;
      fault = (left && !c.more_left) || (right && !c.more_right);
    }
    if (fault) faults += o.path() + " is cut by " + by + "; ";
    return fault;
  }

  void text(const Object& o, const Text& t, const Clip& clip) {
    Vec2 size = o.size();
    if (size.x <= 0 || size.y <= 0) return;
    const InputField* f = field_of_text(o, t);
    bool editing = f && (f->focused() || !f->composition().empty());
    // what the frame draws: a field being edited shows its own view, clipped to the field
    std::vector<Rect> lines = editing ? layout_lines(f->view().text, f->view_to_canvas())
                                      : layout_lines(t.layout(size), rect_box_to_canvas(o.world_matrix(), size,
                                                                                        o.rect().pivot));
    Clip fc;
    if (editing) {
      Rect fb = canvas_bounds(f->object());
      fc = Clip{Rect{fb.x - 2, fb.y, fb.w + 4, fb.h}};
    }
    std::vector<Rect> shown;
    bool cut = false;
    for (Rect r : lines) {
      if (!cut && editing) cut = judge_cut(o, r, fc, "the edge of its field " + f->object().path());
      if (editing) r = r.intersect(fc.rect);  // what of the line the field shows
      if (r.empty()) continue;
      if (!cut) cut = judge_cut(o, r, clip, clip.obj ? "the mask " + clip.obj->path() : "the screen's edge");
      if (Rect v = r.intersect(clip.rect); !v.empty()) shown.push_back(v);
    }
    if (!shown.empty()) out.push_back({Kind::Text, &o, order++, std::move(shown)});
  }

  void collect(const Object& o, float alpha, Clip clip) {
    if (!o.active_self() || o.destroyed()) return;
    Vec3 sc = o.local_scale();
    if (sc.x == 0.0f || sc.y == 0.0f) return;
    float a = alpha;
    if (auto* g = o.get<CanvasGroup>(); g && g->enabled()) a *= g->alpha;
    if (a <= 0.02f) return;
    Rect bounds = canvas_bounds(o);
    if (auto* m = o.get<RectMask>(); m && m->enabled()) {
      Clip inner{clip.rect.intersect(bounds), &o};
      if (const ScrollView* sv = scroll_of(o)) {
        Rect c = canvas_bounds(*sv->content);
        inner.more_left = sv->horizontal && c.x < bounds.x - 1;
        inner.more_right = sv->horizontal && c.right() > bounds.right() + 1;
        inner.more_below = sv->vertical && c.y < bounds.y - 1;
        inner.more_above = sv->vertical && c.top() > bounds.top() + 1;
      }
      clip = inner;
      if (!clip.rect.empty()) out.push_back({Kind::Mask, &o, order++, {clip.rect}});
    }
    if (o.get<OverLayer>()) out.push_back({Kind::Backdrop, &o, order++, {bounds}});
    if (o.get<ModalPanel>()) out.push_back({Kind::Modal, &o, order++, {bounds}});
    for (auto& c : o.components()) {
      if (auto* img = dynamic_cast<const Image*>(c.get()); img && img->enabled()) {
        float ia = img->color.a * a;
        bool drawn = img->sprite || img->solid || img->frame != Image::Frame::None;
        Rect r = bounds.intersect(clip.rect);
        if (!drawn || r.empty()) continue;
        bool whole = r.w * r.h >= 0.95f * canvas.w * canvas.h;
        if (whole && (ia >= 0.3f || o.get<PanelDim>())) {
          if (ia >= 0.3f) out.push_back({Kind::Backdrop, &o, order++, {r}});
        } else if (!whole && ia >= 0.5f &&
                   (img->sprite ? img->frame == Image::Frame::None && opaque_picture(*img)
                                : img->frame == Image::Frame::Panel || img->frame == Image::Frame::Button ||
                                      img->solid)) {
          out.push_back({Kind::Panel, &o, order++, {r}});
        }
      } else if (auto* t = dynamic_cast<const Text*>(c.get())) {
        if (!t->enabled() || t->text.empty() || t->color.a * a <= 0.05f) continue;
        text(o, *t, clip);
      }
    }
    for (auto& ch : o.children()) collect(*ch, a, clip);
  }
};

// The small meshes of the 3D view (markers, not the grounds and bodies they sit on) where the
// main camera shows them, as canvas rects; the world is drawn under all of the UI.
void collect_markers(Scene& scene, const Object& o, std::vector<Item>& out, int& order) {
  if (!o.active_self() || o.destroyed() || &o == &scene.canvas()) return;
  Camera* cam = scene.main_camera();
  if (!cam) return;
  Vec2 cs = scene.canvas_size();
  if (auto* r = o.get<MeshRenderer>(); r && r->enabled() && r->mesh && r->layer >= 0 && r->color.a > 0.05f) {
    Mat4 m = o.world_matrix();
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    bool all = true;
    for (const Vec3& v : r->mesh->positions) {
      auto p = cam->world_to_screen(Vec3(m * Vec4(v, 1.0f)), cs);
      if (!p) {
        all = false;
        break;
      }
      x0 = std::min(x0, p->x), y0 = std::min(y0, p->y), x1 = std::max(x1, p->x), y1 = std::max(y1, p->y);
    }
    Rect box{x0, y0, x1 - x0, y1 - y0};
    if (all && !box.empty() && box.w * box.h < 0.02f * cs.x * cs.y && meets(box, Rect{0, 0, cs.x, cs.y}))
      out.push_back({Kind::Marker, &o, order++, {box}});
  }
  for (auto& ch : o.children()) collect_markers(scene, *ch, out, order);
}

bool related(const Object* a, const Object* b) { return a == b || a->is_ancestor_of(b) || b->is_ancestor_of(a); }

bool covers(const Rect& outer, const Rect& inner) { return outer.intersect(inner) == inner; }

}  // namespace

std::string texts_overlapping(Scene& scene, Object& under) {
  Vec2 cs = scene.canvas_size();
  Rect canvas{0, 0, cs.x, cs.y};
  std::vector<Item> items;
  std::string out;
  float alpha = 1.0f;
  for (const Object* p = under.parent(); p; p = p->parent())
    if (auto* g = p->get<CanvasGroup>(); g && g->enabled()) alpha *= g->alpha;
  int order = 0;
  if (&under == &scene.canvas() && scene.root().active_self()) collect_markers(scene, scene.root(), items, order);
  Walk w{canvas, items, out, order};
  w.collect(under, alpha, Clip{canvas});
  // the backdrop most recently drawn before each item: two items with different ones are apart
  std::vector<int> layer(items.size(), -1);
  int last = -1;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind == Kind::Backdrop) last = items[i].order;
    layer[i] = last;
  }
  auto apart = [&](size_t i, size_t j) { return layer[i] != layer[j] || related(items[i].obj, items[j].obj); };
  // a text wholly under a panel drawn later in its layer is not seen at all: nothing to judge
  // (a page laid over another); a mask is, for what scrolls into it shows there
  std::vector<bool> hidden(items.size(), false);
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind != Kind::Text) continue;
    for (size_t j = i + 1; j < items.size() && !hidden[i]; ++j) {
      if (items[j].kind != Kind::Panel || apart(i, j)) continue;
      bool all = true;
      for (const Rect& r : items[i].boxes) all = all && covers(items[j].boxes[0], r);
      hidden[i] = all;
    }
  }
  // a panel over the page with nothing dimming it: what shows beside it reads as part of it
  for (size_t m = 0; m < items.size(); ++m) {
    if (items[m].kind != Kind::Modal) continue;
    if (m + 1 < items.size() && items[m + 1].kind == Kind::Backdrop && items[m + 1].obj == items[m].obj) continue;
    for (size_t i = 0; i < m; ++i)
      if (items[i].kind == Kind::Text && !hidden[i] && !apart(i, m)) {
        out += items[m].obj->path() + " opens beside " + items[i].obj->path() + " with nothing dimming it; ";
        break;
      }
  }
  // a caption over a marker of the 3D view below (unless a plate it stands on hides the marker)
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind != Kind::Text || hidden[i] || layer[i] != -1) continue;
    for (size_t k = 0; k < i; ++k) {
      if (items[k].kind != Kind::Marker) continue;
      bool over = false;
      for (const Rect& r : items[i].boxes) {
        if (!meets(r, items[k].boxes[0])) continue;
        Rect both = r.intersect(items[k].boxes[0]);
        bool plate = false;
        for (size_t j = k + 1; j < i && !plate; ++j)
          plate = items[j].kind == Kind::Panel && layer[j] == -1 && covers(items[j].boxes[0], both);
        over = over || !plate;
      }
      if (over) out += items[i].obj->path() + " lies over the 3D marker " + items[k].obj->path() + "; ";
    }
  }
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind == Kind::Mask) {
      // a panel over part of a view hides whatever scrolls under it
      for (size_t j = i + 1; j < items.size(); ++j)
        if (items[j].kind == Kind::Panel && !apart(i, j) && meets(items[i].boxes[0], items[j].boxes[0]) &&
            !covers(items[j].boxes[0], items[i].boxes[0]))
          out += "the view " + items[i].obj->path() + " lies under " + items[j].obj->path() + "; ";
      continue;
    }
    if (items[i].kind != Kind::Text || hidden[i]) continue;
    for (size_t j = i + 1; j < items.size(); ++j) {
      const Item& b = items[j];
      if (b.kind == Kind::Backdrop || b.kind == Kind::Mask || b.kind == Kind::Modal || hidden[j] || apart(i, j))
        continue;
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
