#pragma once
// Builders of the shell's HUD widget trees (placement by corner, titled frames, the click sound),
// used by the router's parts and the profile screens. Header-only.
#include <string>

#include "engine/core/scene.hpp"
#include "engine/ui/assets.hpp"
#include "engine/ui/widgets.hpp"
#include "shell/btn_audio.hpp"

namespace qz {

inline constexpr Color kNavy{10 / 255.0f, 20 / 255.0f, 36 / 255.0f, 1.0f};
inline constexpr Color kNavyGlass{10 / 255.0f, 20 / 255.0f, 36 / 255.0f, 0.82f};
inline constexpr Color kCyan{53 / 255.0f, 224 / 255.0f, 1.0f, 1.0f};
inline constexpr Color kHudText{232 / 255.0f, 244 / 255.0f, 1.0f, 1.0f};
inline constexpr Color kDimText{0.55f, 0.68f, 0.78f, 1.0f};
inline constexpr Color kWarn{1.0f, 0.32f, 0.25f, 1.0f};

// Where a new UI child sits: anchor point in the parent, its own pivot, offset and size.
struct Place {
  Vec2 size{100, 100};
  Vec2 pos{0, 0};
  Vec2 anchor{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
};
inline Place centered(Vec2 size, Vec2 pos = {0, 0});
inline Place top_left(Vec2 size, Vec2 pos);  // pos from the parent's top-left corner, y down
inline Place top_right(Vec2 size, Vec2 pos);  // pos from the parent's top-right corner, x left, y down

// An empty UI child placed as given.
inline Object& ui_node(Object& parent, std::string name, const Place& at);
// A child that fills its parent, with margins (left, bottom, right, top).
inline Object& ui_fill(Object& parent, std::string name, float l = 0, float b = 0, float r = 0, float t = 0);

// Dark glass panel with a thin accent border and corner brackets.
inline Image& hud_panel(Object& parent, std::string name, const Place& at, Color accent = kCyan);
// Plain text.
inline Text& hud_text(Object& parent, std::string name, std::string text, const Place& at,
               float font_size = 28, TextAlign align = TextAlign::Left, Color color = kHudText);
// A button plate with its label as child "Text"; carries the click sound.
inline Button& hud_button(Object& parent, std::string name, std::string label, const Place& at,
                   float font_size = 28, Color accent = kCyan);
// Section title: the Chinese title, a small Latin caption below it and an accent rule.
inline Object& hud_title(Object& parent, std::string name, std::string title, std::string caption,
                  const Place& at, Color accent = kCyan);
// Segmented gauge filled from the left to `fraction`.
inline Image& hud_gauge(Object& parent, std::string name, const Place& at, float fraction,
                 Color accent = kCyan);
// A thin accent line.
inline Image& hud_rule(Object& parent, std::string name, const Place& at, Color accent = kCyan);

// The click sound every button carries (no clip when the scene has no assets).
inline void add_click_sound(Object& button);

// ---- definitions ----


inline Place centered(Vec2 size, Vec2 pos) { return Place{size, pos, {0.5f, 0.5f}, {0.5f, 0.5f}}; }
inline Place top_left(Vec2 size, Vec2 pos) { return Place{size, {pos.x, -pos.y}, {0, 1}, {0, 1}}; }
inline Place top_right(Vec2 size, Vec2 pos) { return Place{size, {-pos.x, -pos.y}, {1, 1}, {1, 1}}; }

inline Object& ui_node(Object& parent, std::string name, const Place& at) {
  Object& o = parent.add_child(std::move(name));
  o.set_anchors(at.anchor, at.anchor);
  o.set_pivot(at.pivot);
  o.rect().size_delta = at.size;
  o.set_anchored_position(at.pos);
  return o;
}

inline Object& ui_fill(Object& parent, std::string name, float l, float b, float r, float t) {
  Object& o = parent.add_child(std::move(name));
  o.stretch(l, b, r, t);
  return o;
}

inline Image& hud_panel(Object& parent, std::string name, const Place& at, Color accent) {
  Object& o = ui_node(parent, std::move(name), at);
  auto& img = o.add<Image>();
  img.color = kNavyGlass;
  img.frame = Image::Frame::Panel;
  img.frame_color = accent;
  return img;
}

inline Text& hud_text(Object& parent, std::string name, std::string text, const Place& at,
               float font_size, TextAlign align, Color color) {
  Object& o = ui_node(parent, std::move(name), at);
  auto& t = o.add<Text>();
  t.text = std::move(text);
  t.font_size = font_size;
  t.align = align;
  t.color = color;
  return t;
}

inline void add_click_sound(Object& button) {
  auto& a = button.add<btnAudio>();
  if (Assets* assets = button.scene().services().assets) a._audioClip = assets->clip("btn_click");
}

inline Button& hud_button(Object& parent, std::string name, std::string label, const Place& at,
                   float font_size, Color accent) {
  Object& o = ui_node(parent, std::move(name), at);
  auto& plate = o.add<Image>();
  plate.color = Color{accent.r * 0.18f, accent.g * 0.18f, accent.b * 0.22f, 0.9f};
  plate.frame = Image::Frame::Button;
  plate.frame_color = accent;
  auto& b = o.add<Button>();
  b.target = &plate;
  Object& lt = ui_fill(o, "Text", 8, 4, 8, 4);
  auto& t = lt.add<Text>();
  t.text = std::move(label);
  t.font_size = font_size;
  t.align = TextAlign::Center;
  t.color = kHudText;
  t.wrap = false;
  add_click_sound(o);
  return b;
}

inline Object& hud_title(Object& parent, std::string name, std::string title, std::string caption,
                  const Place& at, Color accent) {
  Object& o = ui_node(parent, std::move(name), at);
  float h = at.size.y;
  hud_text(o, "title", std::move(title), top_left({at.size.x, h * 0.6f}, {0, 0}), h * 0.45f,
           TextAlign::Left, kHudText);
  auto& cap = hud_text(o, "caption", std::move(caption),
                       top_left({at.size.x, h * 0.28f}, {0, h * 0.6f}), h * 0.2f, TextAlign::Left,
                       accent);
  cap.monospace_hint = true;
  hud_rule(o, "rule", Place{{at.size.x, 2}, {0, 0}, {0, 0}, {0, 0}}, accent);
  return o;
}

inline Image& hud_gauge(Object& parent, std::string name, const Place& at, float fraction, Color accent) {
  Object& o = ui_node(parent, std::move(name), at);
  auto& img = o.add<Image>();
  img.color = accent;
  img.frame = Image::Frame::Gauge;
  img.frame_color = accent;
  img.kind = Image::Kind::FilledHorizontal;
  img.fill = fraction < 0 ? 0 : (fraction > 1 ? 1 : fraction);
  img.raycast = false;
  return img;
}

inline Image& hud_rule(Object& parent, std::string name, const Place& at, Color accent) {
  Object& o = ui_node(parent, std::move(name), at);
  auto& img = o.add<Image>();
  img.color = Color{accent.r, accent.g, accent.b, 0.7f};
  img.raycast = false;
  return img;
}

}  // namespace qz
