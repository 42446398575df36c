#include "engine/frame/frame_builder.hpp"

#include <cmath>

#include "engine/frame/draw_inputs.hpp"
#include "engine/frame/field_draw.hpp"
#include "engine/render/hud.hpp"
#include "engine/render/text_layout.hpp"
#include "engine/space/world_draw.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {

namespace {

uint32_t pack(const Color& c, float alpha) {
  auto ch = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return rgba(ch(c.r), ch(c.g), ch(c.b), ch(c.a * alpha));
}

Vec2 xy(const glm::vec4& v) { return Vec2(v.x, v.y); }

struct Ctx {
  DrawList& dl;
  DrawInputs* inputs = nullptr;  // what the walk comes to, when the caller keeps it
  float alpha = 1.0f;
  int clips = 0;
  std::vector<const InputField*> notices;  // drawn over everything at the end
};

Rect aabb(const Vec2 c[4]) {
  float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (int i = 1; i < 4; ++i) {
    x0 = std::min(x0, c[i].x);
    x1 = std::max(x1, c[i].x);
    y0 = std::min(y0, c[i].y);
    y1 = std::max(y1, c[i].y);
  }
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

void draw_image(Ctx& cx, const Object& o, const Image& img, float alpha, const Mat4& m, Vec2 s) {
  if (!img.enabled()) return;
  Vec2 lo = -o.rect().pivot * s;
  Vec2 hi = (Vec2(1, 1) - o.rect().pivot) * s;
  auto P = [&](float x, float y) { return xy(m * glm::vec4(x, y, 0, 1)); };
  Vec2 corners[4] = {P(lo.x, lo.y), P(lo.x, hi.y), P(hi.x, hi.y), P(hi.x, lo.y)};
  Rect box = aabb(corners);
  if (box.w < 0.01f || box.h < 0.01f) return;

  switch (img.frame) {
    case Image::Frame::Panel:
      if (rgba_a(pack(img.color, alpha)) > 0) cx.dl.quad(corners, pack(img.color, alpha));
      hud_panel(cx.dl, box, pack(img.frame_color, 1.0f), alpha * img.color.a > 0 ? alpha : 0);
      return;
    case Image::Frame::Brackets: {
      // frame only, in the image's own colour (tints recolour it)
      uint32_t c = pack(img.color, alpha);
      cx.dl.quad(corners, pack(Color{0.02f, 0.05f, 0.1f, 0.55f}, alpha));
      float w = 2.0f, L = std::min(28.0f, std::min(box.w, box.h) * 0.3f);
      cx.dl.line({box.x, box.y}, {box.right(), box.y}, 1.0f, rgba_fade(c, 0.35f));
      cx.dl.line({box.x, box.top()}, {box.right(), box.top()}, 1.0f, rgba_fade(c, 0.35f));
      cx.dl.line({box.x, box.y}, {box.x, box.top()}, 1.0f, rgba_fade(c, 0.35f));
      cx.dl.line({box.right(), box.y}, {box.right(), box.top()}, 1.0f, rgba_fade(c, 0.35f));
      for (int sx = 0; sx < 2; ++sx)
        for (int sy = 0; sy < 2; ++sy) {
          Vec2 k(sx ? box.right() : box.x, sy ? box.top() : box.y);
          float dx = sx ? -L : L, dy = sy ? -L : L;
          cx.dl.line(k, k + Vec2(dx, 0), w, c);
          cx.dl.line(k, k + Vec2(0, dy), w, c);
        }
      return;
    }
    case Image::Frame::Button: {
      ButtonLook look = ButtonLook::Normal;
      for (auto& c : o.components())
        if (auto* sel = dynamic_cast<const Selectable*>(c.get()))
          look = sel->pressed    ? ButtonLook::Pressed
                 : sel->selected ? ButtonLook::Selected
                 : sel->hovered && sel->interactable ? ButtonLook::Hover
                                                     : ButtonLook::Normal;
      hud_button(cx.dl, box, look, pack(img.frame_color, alpha));
      return;
    }
    case Image::Frame::Gauge:
      cx.dl.quad(corners, pack(img.color, alpha));
      cx.dl.line({box.x, box.y}, {box.right(), box.y}, 1.0f, pack(img.frame_color, alpha * 0.6f));
      cx.dl.line({box.x, box.top()}, {box.right(), box.top()}, 1.0f, pack(img.frame_color, alpha * 0.6f));
      return;
    case Image::Frame::None: break;
  }

  uint32_t col = pack(img.color, alpha);
  if (rgba_a(col) == 0) return;  // invisible: costs a full blend pass for nothing
  const Texture* tex = nullptr;
  if (img.sprite) {
    img.sprite->get_pixels();  // decoded on first use
    tex = picture_textures().get(img.sprite->pixels);
  }
  if (!tex && !img.solid) return;
  // a picture still on its way (the page sends some after its first frame) is not a plain box
  if (!tex && img.sprite && !img.sprite->path.empty()) return;
  // wholly outside the clip in effect (a scan line that swept past its mask) it lights no pixel:
  // left out of the list, it is no change to draw. The margin covers a drawer's clip rounded out
  // to whole pixels on the smallest output.
  if (cx.dl.clip_active()) {
    const Rect c = cx.dl.current_clip();
    constexpr float m = 4.0f;
    if (box.right() < c.x - m || box.x > c.right() + m || box.top() < c.y - m || box.y > c.top() + m) return;
  }
  float f = std::clamp(img.fill, 0.0f, 1.0f);
  if (img.kind == Image::Kind::FilledRadial) {
    if (f <= 0) return;
    Vec2 c = (corners[0] + corners[2]) * 0.5f;
    // fan from the top, clockwise
    int segs = std::max(3, static_cast<int>(std::ceil(64 * f)));
    static std::vector<Vertex> v;  // kept: no allocation per frame
    v.clear();
    Vec2 lc = (lo + hi) * 0.5f;
    Vec2 half = (hi - lo) * 0.5f;
    auto at = [&](float ang) {
      float sx = std::sin(ang), cy = std::cos(ang);
      float k = 1.0f / std::max(std::fabs(sx), std::fabs(cy));  // out to the rect's edge
      Vec2 l = lc + Vec2(sx * k * half.x, cy * k * half.y);
      Vec2 uv((l.x - lo.x) / (hi.x - lo.x), 1.0f - (l.y - lo.y) / (hi.y - lo.y));
      return std::make_pair(P(l.x, l.y), uv);
    };
    float total = f * 6.2831853f * (img.fill_clockwise ? 1 : -1);
    for (int i = 0; i < segs; ++i) {
      auto a = at(total * i / segs), b = at(total * (i + 1) / segs);
      v.push_back({c.x, c.y, 0.5f, 0.5f, col});
      v.push_back({a.first.x, a.first.y, a.second.x, a.second.y, col});
      v.push_back({b.first.x, b.first.y, b.second.x, b.second.y, col});
    }
    cx.dl.triangles(v.data(), v.size(), tex);
    return;
  }
  Vec2 l0 = lo, l1 = hi;
  Vec2 uv0(0, 0), uv1(1, 1);  // uv y down
  if (img.kind == Image::Kind::FilledHorizontal) {
    l1.x = lo.x + (hi.x - lo.x) * f;
    uv1.x = f;
  } else if (img.kind == Image::Kind::FilledVertical) {
    l1.y = lo.y + (hi.y - lo.y) * f;
    uv0.y = 1.0f - f;
  }
  if (img.preserve_aspect && tex && tex->w > 0 && tex->h > 0) {
    float ra = static_cast<float>(tex->w) / static_cast<float>(tex->h);
    Vec2 sz = l1 - l0;
    Vec2 c = (l0 + l1) * 0.5f;
    if (sz.x / sz.y > ra)
      sz.x = sz.y * ra;
    else
      sz.y = sz.x / ra;
    l0 = c - sz * 0.5f;
    l1 = c + sz * 0.5f;
  }
  if (l1.x - l0.x <= 0 || l1.y - l0.y <= 0) return;
  Vec2 q[4] = {P(l0.x, l0.y), P(l0.x, l1.y), P(l1.x, l1.y), P(l1.x, l0.y)};
  if (tex) {
    Vec2 uvs[4] = {{uv0.x, uv1.y}, {uv0.x, uv0.y}, {uv1.x, uv0.y}, {uv1.x, uv1.y}};
    cx.dl.quad_tex(q, uvs, tex, col);
  } else {
    cx.dl.quad(q, col);
  }
}

void draw_text(Ctx& cx, const Object& o, const Text& t, float alpha, const Mat4& m, Vec2 s) {
  if (!t.enabled() || t.text.empty()) return;
  float a = alpha * t.color.a;
  if (a <= 0.002f) return;
  Font* font = default_font();
  if (!font) return;
  const TextLayoutResult& lay = t.layout(s);  // cached by the text
  cx.dl.text(lay, rect_box_to_canvas(m, s, o.rect().pivot), a, &t.mesh());
}

// What a frame asks of each object's components, told by type name rather than by casts.
struct Parts {
  const CanvasGroup* group = nullptr;
  const RectMask* mask = nullptr;
  const InputField* field = nullptr;
  const VerticalLayout* stack = nullptr;
  bool drawn = false;  // an image or a text
};
Parts parts_of(const Object& o) {
  Parts p;
  for (auto& c : o.components()) {
    const char* t = c->type_name();
    if (t == Image::kTypeName || t == Text::kTypeName)
      p.drawn = true;
    else if (t == CanvasGroup::kTypeName && !p.group)
      p.group = static_cast<const CanvasGroup*>(c.get());
    else if (t == RectMask::kTypeName && !p.mask)
      p.mask = static_cast<const RectMask*>(c.get());
    else if (t == InputField::kTypeName && !p.field)
      p.field = static_cast<const InputField*>(c.get());
    else if (t == VerticalLayout::kTypeName && !p.stack)
      p.stack = static_cast<const VerticalLayout*>(c.get());
  }
  return p;
}

// The rows of a vertical stack that the clip in effect can show, when its rows are those it
// placed; false when every child has to be walked. Rows may draw a little beyond their rects:
// the layout's margin keeps them.
bool stacked_rows_in_clip(const Ctx& cx, const VerticalLayout& stack, const Mat4& m, Vec2 s,
                          size_t& first, size_t& last) {
  if (!stack.enabled() || !cx.dl.clip_active() || !stack.rows_current()) return false;
  if (std::fabs(glm::determinant(glm::mat3(m))) < 1e-12f) return false;
  Mat4 inv = glm::inverse(m);
  Rect c = cx.dl.current_clip();
  float lo = 1e30f, hi = -1e30f;
  for (Vec2 k : {Vec2(c.x, c.y), Vec2(c.x, c.top()), Vec2(c.right(), c.y), Vec2(c.right(), c.top())}) {
    float y = (inv * glm::vec4(k.x, k.y, 0, 1)).y;
    lo = std::min(lo, y);
    hi = std::max(hi, y);
  }
  float edge = (1.0f - stack.object().rect().pivot.y) * s.y;
  auto range = stack.rows_between(edge - hi - VerticalLayout::kViewMargin, edge - lo + VerticalLayout::kViewMargin);
  first = range.first;
  last = range.second;
  return true;
}

void walk(Ctx& cx, const Object& o, float alpha, const Mat4& parent_world, Vec2 parent_size, bool parent_field);

// One object and what it holds, as walk() comes to it.
void draw_object(Ctx& cx, const Object& o, float alpha, const Mat4& parent_world, Vec2 parent_size,
                 bool parent_field) {
  if (!o.active_self() || o.destroyed()) return;
  Vec3 sc = o.local_scale();
  if (sc.x == 0.0f || sc.y == 0.0f) return;  // collapsed: nothing inside can show
  Parts parts = parts_of(o);
  float a = alpha;
  if (parts.group && parts.group->enabled()) a *= parts.group->alpha;
  if (a <= 0.0f) return;
  const Mat4 m = parent_world * o.local_matrix_in(parent_size);
  const Vec2 s = o.size_in(parent_size);
  bool clipped = false;
  if (parts.mask && parts.mask->enabled()) {
    Vec2 lo = -o.rect().pivot * s, hi = (Vec2(1, 1) - o.rect().pivot) * s;
    auto P = [&](float x, float y) { return xy(m * glm::vec4(x, y, 0, 1)); };
    Vec2 c2[4] = {P(lo.x, lo.y), P(lo.x, hi.y), P(hi.x, hi.y), P(hi.x, lo.y)};
    cx.dl.push_clip(aabb(c2));
    clipped = true;
  }
  if (parts.drawn) {
    for (auto& comp : o.components()) {
      const char* type = comp->type_name();
      if (type == Image::kTypeName) {
        draw_image(cx, o, *static_cast<const Image*>(comp.get()), a, m, s);
      } else if (type == Text::kTypeName) {
        auto* t = static_cast<const Text*>(comp.get());
        const InputField* f = (parts.field || parent_field) ? field_of_text(o, *t) : nullptr;
        if (f)
          draw_field_text(cx.dl, o, *f, a, rect_box_to_canvas(m, s, o.rect().pivot), s);
        else
          draw_text(cx, o, *t, a, m, s);
      }
    }
  }
  size_t first = 0, last = 0;
  if (parts.stack && stacked_rows_in_clip(cx, *parts.stack, m, s, first, last)) {
    // a stack under a clip: only the rows that can show are walked
    const auto& rows = parts.stack->rows();
    for (size_t i = first; i < last; ++i) walk(cx, *rows[i].object, a, m, s, parts.field != nullptr);
  } else {
    for (auto& ch : o.children()) walk(cx, *ch, a, m, s, parts.field != nullptr);
  }
  // a control reached by Tab shows the same mark as a field being edited
  if (const Component* fc = o.scene().focused(); fc && &fc->object() == &o && !parts.field)
    if (auto* c = dynamic_cast<const Selectable*>(fc)) draw_control_focus(cx.dl, *c, a);
  if (const InputField* f = parts.field; f && f->enabled()) {
    draw_field_focus(cx.dl, *f, a);
    if (!f->limit_notice().empty()) cx.notices.push_back(f);
  }
  if (clipped) cx.dl.pop_clip();
}

void walk_object(Ctx& cx, const Object& o, float alpha, const Mat4& parent_world, Vec2 parent_size,
                 bool parent_field) {
  if (!cx.inputs) return draw_object(cx, o, alpha, parent_world, parent_size, parent_field);
  const uint32_t node = cx.inputs->enter(o, cx.dl);
  draw_object(cx, o, alpha, parent_world, parent_size, parent_field);
  cx.inputs->leave(node, cx.dl);
}

// parent_world, parent_size: the parent's world matrix and rect size; parent_field: the parent
// holds an input field, whose text child draws as the field's. In a partial build, an object
// that did not change, nor anything in it, nor its parents, has its part of the last list copied.
void walk(Ctx& cx, const Object& o, float alpha, const Mat4& parent_world, Vec2 parent_size,
          bool parent_field) {
  if (cx.inputs && cx.inputs->partial()) {
    uint32_t node = 0;
    switch (cx.inputs->reuse(o, cx.dl, node)) {
      case DrawInputs::Reuse::Copied: return;
      case DrawInputs::Reuse::Rebuild:
        cx.inputs->suspend();
        walk_object(cx, o, alpha, parent_world, parent_size, parent_field);
        cx.inputs->resume(node);
        return;
      case DrawInputs::Reuse::Descend: break;
    }
  }
  walk_object(cx, o, alpha, parent_world, parent_size, parent_field);
}

void collect_texts(const Object& o, float alpha, std::vector<const Text*>& out) {
  if (!o.active_self() || o.destroyed()) return;
  Vec3 sc = o.local_scale();
  if (sc.x == 0.0f || sc.y == 0.0f) return;
  float a = alpha;
  if (auto* g = o.get<CanvasGroup>(); g && g->enabled()) a *= g->alpha;
  if (a <= 0.0f) return;
  for (auto& comp : o.components())
    if (auto* t = dynamic_cast<const Text*>(comp.get()))
      if (t->enabled() && t->color.a * a > 0.002f) out.push_back(t);
  for (auto& ch : o.children()) collect_texts(*ch, a, out);
}

}  // namespace

Rect canvas_bounds(const Object& o) {
  Vec3 c[4];
  o.world_corners(c);
  const Vec2 c2[4] = {Vec2(c[0]), Vec2(c[1]), Vec2(c[2]), Vec2(c[3])};
  return aabb(c2);
}

void build_draw_list(Scene& scene, DrawList& out, DrawInputs* inputs, const DrawList* prev) {
  if (inputs) inputs->start(scene, prev);
  out.clear();
  out.set_canvas(scene.canvas_size());
  // the ground of the terminal
  out.rect(Rect{0, 0, scene.canvas_size().x, scene.canvas_size().y}, 0x050A14FFu);
  // the 3D world through the main camera, under the UI
  draw_world(scene, out);
  if (out.indices().size() > 6) out.set_world_end(static_cast<uint32_t>(out.indices().size()));
  Ctx cx{out, inputs};
  const Object& canvas = scene.canvas();
  const Object* top = canvas.parent();
  if (inputs)
    for (const Object* p = top; p; p = p->parent()) inputs->enter_parent(*p);
  walk(cx, canvas, 1.0f, top ? top->world_matrix() : Mat4(1.0f), top && top->is_ui() ? top->size() : Vec2(0, 0),
       false);
  for (const InputField* f : cx.notices) draw_field_notice(out, *f);
  if (inputs) inputs->finish(scene, out);
}

void visible_texts(Scene& scene, std::vector<const Text*>& out) {
  collect_texts(scene.canvas(), 1.0f, out);
}

}  // namespace qz
