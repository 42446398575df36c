/*
 * Builds the terminal's widgets as child objects with their components already wired together. The
 * overloads taking a position and size turn them into a centred Place, and node applies a Place to
 * a new child; fill stretches a child over its parent instead. Larger builders are made from
 * smaller ones: a dialog is a backdrop plus a panel, and the panel carries a title, which is two
 * texts and a rule. Most builders return the main component, so a caller can adjust it after the
 * defaults are set.
 */
#include "shell/hud_kit.hpp"

#include <algorithm>

#include "engine/core/scene.hpp"
#include "engine/ui/assets.hpp"
#include "shell/click_sound.hpp"
#include "shell/panel_dim.hpp"

namespace qz::hud {

Place centered(Vec2 size, Vec2 pos) { return Place{size, pos, {0.5f, 0.5f}, {0.5f, 0.5f}}; }
// Offsets are given downwards but stored with y up, so (110, 40) becomes (110, -40). top_right
// flips x as well: (10, 16) becomes (-10, -16), which moves the child inwards from the right edge.
Place top_left(Vec2 size, Vec2 pos) { return Place{size, {pos.x, -pos.y}, {0, 1}, {0, 1}}; }
Place top_right(Vec2 size, Vec2 pos) { return Place{size, {-pos.x, -pos.y}, {1, 1}, {1, 1}}; }

Object& node(Object& parent, std::string name, const Place& at) {
  Object& o = parent.add_child(std::move(name));
  // Both anchors are the same point, so the child keeps the given size when its parent is resized.
  o.set_anchors(at.anchor, at.anchor);
  o.set_pivot(at.pivot);
  o.rect().size_delta = at.size;
  o.set_anchored_position(at.pos);
  return o;
}

Object& box(Object& parent, const std::string& name, Vec2 pos, Vec2 size) {
  return node(parent, name, centered(size, pos));
}

Object& fill(Object& parent, std::string name, float l, float b, float r, float t) {
  Object& o = parent.add_child(std::move(name));
  o.stretch(l, b, r, t);
  return o;
}

// Unlike the Place overload, this one leaves frame_color at the Image's own default and lets the
// caller choose the frame and ground.
Image& panel(Object& parent, const std::string& name, Vec2 pos, Vec2 size, Image::Frame frame,
             Color ground) {
  Object& o = box(parent, name, pos, size);
  Image& img = o.add<Image>();
  img.color = ground;
  img.frame = frame;
  return img;
}

Image& panel(Object& parent, std::string name, const Place& at, Color accent) {
  Object& o = node(parent, std::move(name), at);
  auto& img = o.add<Image>();
  img.color = kPanel;
  img.frame = Image::Frame::Panel;
  img.frame_color = accent;
  return img;
}

Text& text(Object& parent, const std::string& name, const std::string& content, float font_size,
           Vec2 pos, Vec2 size, TextAlign align, Color color) {
  return text(parent, name, content, centered(size, pos), font_size, align, color);
}

Text& text(Object& parent, std::string name, std::string content, const Place& at,
           float font_size, TextAlign align, Color color) {
  Object& o = node(parent, std::move(name), at);
  auto& t = o.add<Text>();
  t.text = std::move(content);
  t.font_size = font_size;
  t.align = align;
  t.color = color;
  return t;
}

void add_click_sound(Object& button) {
  // A second call keeps the existing ClickSound, so one press does not play the clip twice.
  if (button.get<ClickSound>()) return;
  auto& a = button.add<ClickSound>();
  if (Assets* assets = button.scene().services().assets) a.click_clip = assets->clip("btn_click");
}

Button& button(Object& parent, const std::string& name, const std::string& label, Vec2 pos,
               Vec2 size, float font_size) {
  return button(parent, name, label, centered(size, pos), font_size, kCyan);
}

Button& button(Object& parent, std::string name, std::string label, const Place& at,
               float font_size, Color accent) {
  Object& o = node(parent, std::move(name), at);
  auto& plate = o.add<Image>();
  // The plate is a dark shade of its accent: kCyan (0.16, 0.83, 1.0) gives about (0.03, 0.15,
  // 0.22). A new accent therefore recolours plate and frame together.
  plate.color = Color{accent.r * 0.18f, accent.g * 0.18f, accent.b * 0.22f, 0.9f};
  plate.frame = Image::Frame::Button;
  plate.frame_color = accent;
  auto& b = o.add<Button>();
  b.target = &plate;
  // An empty label creates no "Text" child, so code that looks the child up must expect null for
  // such a button.
  if (!label.empty()) {
    Object& lt = fill(o, "Text", 8, 4, 8, 4);
    auto& t = lt.add<Text>();
    t.text = std::move(label);
    t.font_size = font_size;
    t.align = TextAlign::Center;
    t.color = kWhite;
    t.wrap = false;
  }
  add_click_sound(o);
  return b;
}

InputField& input(Object& parent, const std::string& name, const std::string& placeholder,
                  Vec2 pos, Vec2 size, float font_size) {
  Object& o = box(parent, name, pos, size);
  Image& img = o.add<Image>();
  img.color = Color{0.02f, 0.06f, 0.11f, 0.95f};
  img.frame = Image::Frame::Brackets;
  InputField& f = o.add<InputField>();
  f.target = &img;
  Object& ph = o.add_child("Placeholder");
  ph.stretch(14, 4, 14, 4);
  Text& pt = ph.add<Text>();
  pt.text = placeholder;
  pt.font_size = font_size;
  pt.align = TextAlign::Left;
  pt.wrap = false;
  pt.color = Color{kDim.r, kDim.g, kDim.b, 0.8f};
  Object& tx = o.add_child("Text");
  // The margins match the placeholder's, so typed text starts exactly where the hint stood.
  tx.stretch(14, 4, 14, 4);
  Text& tt = tx.add<Text>();
  tt.font_size = font_size;
  tt.align = TextAlign::Left;
  tt.wrap = false;
  tt.color = kWhite;
  f.text_component = &tt;
  f.placeholder = &pt;
  return f;
}

Slider& slider(Object& parent, const std::string& name, Vec2 pos, Vec2 size, float min, float max,
               float value) {
  Object& o = box(parent, name, pos, size);
  Image& bg = o.add<Image>();
  bg.color = Color{0.05f, 0.12f, 0.2f, 0.9f};
  bg.frame = Image::Frame::Gauge;
  Object& area = o.add_child("Fill Area");
  area.stretch();
  Object& fillo = area.add_child("Fill");
  fillo.set_anchors({0, 0}, {0, 1});
  fillo.set_pivot({0, 0.5f});
  fillo.rect().size_delta = {0, 0};
  Image& fi = fillo.add<Image>();
  fi.color = kCyan;
  // Pointer hits pass through the coloured fill to the slider's ground beneath it.
  fi.raycast = false;
  Object& harea = o.add_child("Handle Slide Area");
  harea.stretch();
  Object& handle = harea.add_child("Handle");
  handle.set_anchors({0, 0}, {0, 1});
  handle.rect().size_delta = {size.y * 0.6f, size.y * 0.8f};
  Image& hi = handle.add<Image>();
  hi.color = kWhite;
  Slider& s = o.add<Slider>();
  s.target = &hi;
  s.fill_rect = &fillo;
  s.handle_rect = &handle;
  // The range is set before the value, so the starting value is applied against the final limits.
  s.min = min;
  s.max = max;
  s.set_value(value, false);
  return s;
}

Toggle& toggle(Object& parent, const std::string& name, const std::string& label, Vec2 pos,
               Vec2 size, bool on) {
  Object& o = box(parent, name, pos, size);
  // This nearly invisible image covers the whole toggle, so a press on the label or the gap counts
  // as well as one on the box.
  Image& hit = o.add<Image>();
  hit.color = Color{0, 0, 0, 0.01f};
  hit.solid = true;
  // The box sits in a square at the left end and the label takes the rest. For 180 by 50 the box
  // is 35 wide, centred at x -65, and the label is 130 wide, centred at 25, so it runs from -40 to
  // 90 and clears the box.
  Object& bgo = box(o, "Background", {-size.x / 2 + size.y / 2, 0}, {size.y * 0.7f, size.y * 0.7f});
  Image& bg = bgo.add<Image>();
  bg.color = Color{0.05f, 0.12f, 0.2f, 0.95f};
  bg.frame = Image::Frame::Brackets;
  Object& cm = box(bgo, "Checkmark", {0, 0}, {size.y * 0.4f, size.y * 0.4f});
  Image& ci = cm.add<Image>();
  ci.color = kCyan;
  ci.raycast = false;
  Object& lo = box(o, "Label", {size.y * 0.5f, 0}, {size.x - size.y, size.y});
  Text& lt = lo.add<Text>();
  lt.text = label;
  lt.font_size = size.y * 0.5f;
  lt.align = TextAlign::Left;
  lt.wrap = false;
  lt.color = kWhite;
  Toggle& t = o.add<Toggle>();
  t.target = &bg;
  t.checkmark = &ci;
  t.set_on(on, false);
  return t;
}

Image& picture(Object& parent, const std::string& name, const std::string& sprite_name, Vec2 pos,
               Vec2 size) {
  Object& o = box(parent, name, pos, size);
  Image& img = o.add<Image>();
  img.solid = false;
  // With an empty name or no assets the Image is still returned, without a sprite, and a caller
  // can set one later.
  if (!sprite_name.empty())
    if (Assets* a = parent.scene().services().assets) img.sprite = a->sprite(sprite_name);
  return img;
}

Object& title(Object& parent, std::string name, std::string title_text, std::string caption,
              const Place& at, Color accent) {
  Object& o = node(parent, std::move(name), at);
  // All parts scale with the height. At 84 the title takes the top 50.4 with a 37.8 font, the
  // caption the next 23.5, and the rule the bottom 2, leaving a gap of about 8 above it.
  float h = at.size.y;
  text(o, "title", std::move(title_text), top_left({at.size.x, h * 0.6f}, {0, 0}), h * 0.45f,
       TextAlign::Left, kWhite);
  auto& cap = text(o, "caption", std::move(caption), top_left({at.size.x, h * 0.28f}, {0, h * 0.6f}),
                   h * 0.2f, TextAlign::Left, accent);
  cap.monospace_hint = true;
  // The settings layout finds this child by the name "rule" to tint it; renaming it would silently
  // drop it from the tint.
  rule(o, "rule", Place{{at.size.x, 2}, {0, 0}, {0, 0}, {0, 0}}, accent);
  return o;
}

Image& gauge(Object& parent, std::string name, const Place& at, float fraction, Color accent) {
  Object& o = node(parent, std::move(name), at);
  auto& img = o.add<Image>();
  img.color = accent;
  img.frame = Image::Frame::Gauge;
  img.frame_color = accent;
  img.kind = Image::Kind::FilledHorizontal;
  // Out-of-range fractions are clamped: 1.3 fills the whole gauge and -0.2 leaves it empty.
  img.fill = fraction < 0 ? 0 : (fraction > 1 ? 1 : fraction);
  img.raycast = false;
  return img;
}

Image& rule(Object& parent, std::string name, const Place& at, Color accent) {
  Object& o = node(parent, std::move(name), at);
  auto& img = o.add<Image>();
  // The accent's own alpha is ignored; a caller wanting a solid line sets color.a on the returned
  // image, as the settings frame does.
  img.color = Color{accent.r, accent.g, accent.b, 0.7f};
  img.raycast = false;
  return img;
}

Dialog dialog_panel(Object& parent, std::string name, std::string title_text, std::string caption,
                    Vec2 size, Vec2 pos, Color accent) {
  Image& plate = panel(parent, std::move(name), centered(size, pos), accent);
  plate.color = Color{kNavy.r, kNavy.g, kNavy.b, 0.98f};  // nothing behind reads through it
  Object& o = plate.object();
  o.add<ModalPanel>();  // while open, the router dims what its backdrop cannot reach
  // The title starts 36 below the panel's top and ends at 116, while the body begins at 148, so 32
  // units stay free between them.
  title(o, "header", std::move(title_text), std::move(caption),
        top_left({size.x - 2 * kDialogMargin, kDialogTitleH}, {kDialogMargin, kDialogMargin - 8}), accent);
  return Dialog{nullptr, &o, &plate};
}

Dialog dialog(Object& parent, std::string name, std::string title_text, std::string caption,
              Vec2 size, Vec2 pos, Color accent) {
  // The backdrop is added before the panel so that it lies beneath it. Its name must also be
  // formed here, because the next call moves the string away.
  Object& dim = fill(parent, name + "Dim");
  Dialog d = dialog_panel(parent, std::move(name), std::move(title_text), std::move(caption), size, pos, accent);
  auto& back = dim.add<PanelDim>();
  back.panel = d.panel;
  back.max_alpha = kBackdrop.a;
  d.backdrop = &dim;
  return d;
}

Button& dialog_button(Object& panel, std::string name, std::string label, int i, int n, Color accent) {
  const float w = 220, gap = 60;
  // Buttons are spaced 280 apart around the panel's centre: two stand at -140 and 140, three at
  // -280, 0 and 280. A row of n needs n * 280 - 60 units, so three take 780 of the panel's width.
  float x = (float(i) - float(n - 1) / 2.0f) * (w + gap);
  return button(panel, std::move(name), std::move(label),
                Place{{w, kDialogRowH}, {x, kDialogMargin}, {0.5f, 0}, {0.5f, 0}}, 30, accent);
}

Place dialog_body(Vec2 panel_size, bool with_row, float top) {
  float y0 = kDialogBodyTop + top;
  float bottom = with_row ? kDialogMargin + kDialogRowH + 24 : kDialogMargin;
  // For a 900 by 600 panel with a button row, the body starts at 148 and leaves 138 below, so it
  // is 812 by 314; without the row it is 408 high. A panel too short for both gets height 0, not a
  // negative one.
  return top_left({panel_size.x - 2 * kDialogMargin, std::max(0.0f, panel_size.y - y0 - bottom)},
                  {kDialogMargin, y0});
}

}  // namespace qz::hud
