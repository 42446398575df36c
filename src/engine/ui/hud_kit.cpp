/*
 * Builds the common widgets of a screen as small trees of objects under a given parent. Most
 * builders start from box(), which places a child by its centre, then add the components, wire
 * them to each other by pointer and return the main one for the caller to adjust. Starting values
 * of sliders and toggles are set after their parts are connected. Sizes of inner parts are mostly
 * derived from the size passed in, so a widget scales with its height.
 */
#include "engine/ui/hud_kit.hpp"

#include "engine/core/scene.hpp"
#include "engine/ui/assets.hpp"

namespace qz::hud {

Object& box(Object& parent, const std::string& name, Vec2 pos, Vec2 size) {
  Object& o = parent.add_child(name);
  // Both anchors meet at the parent's middle and the pivot is the box's own middle, so pos is
  // measured from centre to centre and size does not depend on the parent.
  o.set_anchors({0.5f, 0.5f}, {0.5f, 0.5f});
  o.set_pivot({0.5f, 0.5f});
  o.rect().size_delta = size;
  o.set_anchored_position(pos);
  return o;
}

Object& fill(Object& parent, const std::string& name) {
  Object& o = parent.add_child(name);
  o.stretch();
  return o;
}

Image& panel(Object& parent, const std::string& name, Vec2 pos, Vec2 size, Image::Frame frame,
             Color ground) {
  Object& o = box(parent, name, pos, size);
  Image& img = o.add<Image>();
  img.color = ground;
  img.frame = frame;
  return img;
}

Text& text(Object& parent, const std::string& name, const std::string& content, float font_size,
           Vec2 pos, Vec2 size, TextAlign align, Color color) {
  Object& o = box(parent, name, pos, size);
  Text& t = o.add<Text>();
  t.text = content;
  t.font_size = font_size;
  t.align = align;
  t.color = color;
  return t;
}

Button& button(Object& parent, const std::string& name, const std::string& label, Vec2 pos,
               Vec2 size, float font_size) {
  Object& o = box(parent, name, pos, size);
  Image& img = o.add<Image>();
  img.color = Color{0.05f, 0.16f, 0.26f, 0.9f};
  img.frame = Image::Frame::Button;
  Button& b = o.add<Button>();
  b.target = &img;
  // An empty label creates no "Text" child at all, so code that looks for that child must expect
  // it to be absent.
  if (!label.empty()) {
    Object& t = o.add_child("Text");
    t.stretch();
    Text& tx = t.add<Text>();
    tx.text = label;
    tx.font_size = font_size;
    tx.align = TextAlign::Center;
    tx.color = kWhite;
  }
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
  pt.color = Color{0.45f, 0.58f, 0.7f, 0.8f};
  Object& tx = o.add_child("Text");
  // The same insets as the placeholder, so typed text begins where the placeholder's text stood.
  // Change both together.
  tx.stretch(14, 4, 14, 4);
  Text& tt = tx.add<Text>();
  tt.font_size = font_size;
  tt.align = TextAlign::Left;
  tt.wrap = false;
  tt.color = kWhite;
  // The field reaches its two texts through these pointers, so both objects must stay alive as
  // long as the field uses them.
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
  // The fill stands at the left edge over the full height of its area and starts with no width.
  // The slider receives it as fill_rect.
  fillo.set_anchors({0, 0}, {0, 1});
  fillo.set_pivot({0, 0.5f});
  fillo.rect().size_delta = {0, 0};
  Image& fi = fillo.add<Image>();
  fi.color = kCyan;
  // Left out of raycasts, so the fill does not come between the pointer and the slider's own
  // images.
  fi.raycast = false;
  Object& harea = o.add_child("Handle Slide Area");
  harea.stretch();
  Object& handle = harea.add_child("Handle");
  handle.set_anchors({0, 0}, {0, 1});
  // Both measures follow the slider's height: 30 gives 18 and 24.
  handle.rect().size_delta = {size.y * 0.6f, size.y * 0.8f};
  Image& hi = handle.add<Image>();
  hi.color = kWhite;
  Slider& s = o.add<Slider>();
  s.target = &hi;
  s.fill_rect = &fillo;
  s.handle_rect = &handle;
  s.min = min;
  s.max = max;
  // Set last, when the range and both moving parts are known to the slider.
  s.set_value(value, false);
  return s;
}

Toggle& toggle(Object& parent, const std::string& name, const std::string& label, Vec2 pos,
               Vec2 size, bool on) {
  Object& o = box(parent, name, pos, size);
  Image& hit = o.add<Image>();
  // An almost transparent image over the whole widget, so the area that can be hit takes in the
  // label as well as the square.
  hit.color = Color{0, 0, 0, 0.01f};
  hit.solid = true;
  // The square sits in the middle of a cell as wide as the toggle is high, at the left end. For
  // 200 by 40 its centre is at -80 and its side is 28.
  Object& bgo = box(o, "Background", {-size.x / 2 + size.y / 2, 0}, {size.y * 0.7f, size.y * 0.7f});
  Image& bg = bgo.add<Image>();
  bg.color = Color{0.05f, 0.12f, 0.2f, 0.95f};
  bg.frame = Image::Frame::Brackets;
  Object& cm = box(bgo, "Checkmark", {0, 0}, {size.y * 0.4f, size.y * 0.4f});
  Image& ci = cm.add<Image>();
  ci.color = kCyan;
  ci.raycast = false;
  // The label takes the rest of the width beside that cell: for 200 by 40 it is 160 wide with its
  // centre at 20, so it runs from -60 to 100.
  Object& lo = box(o, "Label", {size.y * 0.5f, 0}, {size.x - size.y, size.y});
  Text& lt = lo.add<Text>();
  lt.text = label;
  lt.font_size = size.y * 0.5f;
  lt.align = TextAlign::Left;
  lt.wrap = false;
  lt.color = kWhite;
  Toggle& t = o.add<Toggle>();
  // The target is the visible square, not the nearly transparent image on the toggle's own object.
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
  // With an empty name, or a scene that has no assets service, the image is still created and
  // returned, only without a sprite being set.
  if (!sprite_name.empty())
    if (Assets* a = parent.scene().services().assets) img.sprite = a->sprite(sprite_name);
  return img;
}

}  // namespace qz::hud
