/*
 * Draws what an input field adds to the draw list: its text while edited, the selection, the
 * caret, the focus mark and the limit note. The frame builder's walk first asks which field owns a
 * text, draws that text through the field, and marks focus after the object's children. Notes wait
 * until the walk is over, when the masks' clips are popped.
 */
#include "engine/frame/field_draw.hpp"

#include <algorithm>
#include <cmath>

#include "engine/frame/frame_builder.hpp"
#include "engine/render/text_layout.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {

namespace {

constexpr uint32_t kAccent = rgba(41, 212, 255);    // the HUD's cyan
constexpr uint32_t kWarn = rgba(255, 176, 64);      // a limit reached
constexpr uint32_t kPlate = rgba(5, 10, 20, 235);

// Each corner goes through m, so a selection or caret turns and scales with its text.
void quad(DrawList& dl, const Mat3& m, Rect r, uint32_t col) {
  auto P = [&](float x, float y) { return Vec2(m * glm::vec3(x, y, 1)); };
  Vec2 c[4] = {P(r.x, r.y), P(r.x, r.top()), P(r.right(), r.top()), P(r.right(), r.y)};
  dl.quad(c, col);
}

}  // namespace

// Matches by pointer, so another text beside the field's own gets null and draws as plain text.
const InputField* field_of_text(const Object& o, const Text& t) {
  for (const Object* p = &o; p; p = p->parent()) {
    for (auto& c : p->components())
      if (c->type_name() == InputField::kTypeName) {
        auto* f = static_cast<const InputField*>(c.get());
        if (f->text_component == &t) return f;
      }
    if (p != &o) break;  // the field sits on the text's object or its parent
  }
  return nullptr;
}

void draw_field_text(DrawList& dl, const Object& o, const InputField& f, float alpha, const Mat3& to_canvas,
                     Vec2 size) {
  const Text& t = *f.text_component;
  if (!t.enabled()) return;
  float a = alpha * t.color.a;
  // The cut-off draw_text() uses, so a fading text vanishes at the same alpha in a field or out of
  // one.
  if (a <= 0.002f) return;
  if (!f.focused() && f.composition().empty()) {
    // a field nobody edits shows its text as any text does: fitted (shrunk, then "…"), cached
    dl.text(t.layout(size), to_canvas, a, &t.mesh());
    return;
  }
  const InputField::View& v = f.view();
  Rect clip = canvas_bounds(o);
  // Tested before the widening below, which would give a rect of no width 4 units.
  if (clip.empty()) return;
  // a little room either side, so that the caret at an edge still shows
  clip.x -= 2;
  clip.w += 4;
  dl.push_clip(clip);
  const Mat3& m = to_canvas;
  // Selection goes under the glyphs; the composition marks and caret go over them.
  for (const Rect& r : v.selection) quad(dl, m, r, rgba_fade(kAccent, 0.38f * a));
  dl.text(v.text, m, a);
  // The colour's alpha is left out because a already holds it: with alpha 1 and color.a 0.5, the
  // caret fades by 0.5 once.
  uint32_t ink = rgba(static_cast<uint8_t>(std::lround(std::clamp(t.color.r, 0.f, 1.f) * 255)),
                      static_cast<uint8_t>(std::lround(std::clamp(t.color.g, 0.f, 1.f) * 255)),
                      static_cast<uint8_t>(std::lround(std::clamp(t.color.b, 0.f, 1.f) * 255)));
  for (const Rect& r : v.composition) quad(dl, m, r, rgba_fade(ink, a));
  if (v.caret_on) quad(dl, m, v.caret, rgba_fade(ink, a));
  dl.pop_clip();
}

void draw_field_focus(DrawList& dl, const InputField& f, float alpha) {
  if (!f.focused()) return;
  draw_control_focus(dl, f, alpha);
}

void draw_control_focus(DrawList& dl, const Selectable& f, float alpha) {
  Rect r = canvas_bounds(f.object());
  if (r.empty()) return;
  uint32_t c = rgba_fade(kAccent, alpha);
  dl.rect(r, rgba_fade(kAccent, 0.07f * alpha));
  float w = 2.0f;
  dl.line({r.x, r.y}, {r.right(), r.y}, w, c);
  dl.line({r.x, r.top()}, {r.right(), r.top()}, w, c);
  dl.line({r.x, r.y}, {r.x, r.top()}, w, c);
  dl.line({r.right(), r.y}, {r.right(), r.top()}, w, c);
  // a heavier underline, as a HUD marks the line being written
  dl.rect(Rect{r.x, r.y, r.w, 4}, c);
}

void draw_field_notice(DrawList& dl, const InputField& f) {
  const std::string& note = f.limit_notice();
  if (note.empty() || !f.active_and_enabled()) return;
  Rect r = canvas_bounds(f.object());
  if (r.empty()) return;
  const float size = 20, pad = 8;
  TextLayoutResult lay = layout_text(*default_font(), note, size, 0, 0, false, HAlign::Left,
                                     VAlign::Top, kWarn);
  float w = lay.width + pad * 2, h = lay.height + 6;
  // under the field's right end; above it where the canvas ends first
  float x = std::max(0.0f, r.right() - w);
  // Canvas y runs up. With r.y 20 and h 30, y is -12, so the plate moves to 2 above the field's
  // top.
  float y = r.y - h - 2;
  if (y < 0) y = r.top() + 2;
  Rect plate{x, y, w, h};
  dl.rect(plate, kPlate);
  dl.line({plate.x, plate.y}, {plate.right(), plate.y}, 1.5f, kWarn);
  dl.line({plate.x, plate.top()}, {plate.right(), plate.top()}, 1.5f, kWarn);
  // Layout y runs down from the text's top, so y is flipped: layout y 10 lands 13 below the
  // plate's top.
  Mat3 m(1.0f);
  m[1][1] = -1.0f;
  m[2] = glm::vec3(plate.x + pad, plate.top() - 3, 1);
  dl.text(lay, m, 1.0f);
}

}  // namespace qz
