#pragma once
// The terminal's one widget kit: its palette and the builders of its HUD look (framed panels,
// texts, buttons that click, inputs, sliders, toggles, titles, gauges), so every screen's layout
// code stays short and the look changes in one place.
// Two ways to place a child: `pos, size` puts its centre at pos from the parent's centre; a
// `Place` gives the anchor point in the parent, the child's own pivot, the offset and the size.
// All in canvas units.
#include <string>

#include "engine/core/scene.hpp"
#include "engine/ui/assets.hpp"
#include "engine/ui/widgets.hpp"

namespace qz::hud {

// ---- palette ----
inline constexpr Color kNavy{10 / 255.0f, 20 / 255.0f, 36 / 255.0f, 1.0f};  // plates and pop-ups
inline constexpr Color kGround{0.024f, 0.043f, 0.086f, 0.92f};               // a screen's ground
inline constexpr Color kPanel{0.035f, 0.075f, 0.14f, 0.85f};                 // panel glass
inline constexpr Color kCyan{0.16f, 0.83f, 1.0f, 1.0f};                      // the accent
inline constexpr Color kWhite{0.92f, 0.96f, 1.0f, 1.0f};                     // text
inline constexpr Color kDim{0.55f, 0.68f, 0.78f, 1.0f};                      // labels, captions
inline constexpr Color kWarn{1.0f, 0.35f, 0.25f, 1.0f};                      // quit, alerts

// ---- placement ----
struct Place {
  Vec2 size{100, 100};
  Vec2 pos{0, 0};
  Vec2 anchor{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
};
Place centered(Vec2 size, Vec2 pos = {0, 0});
Place top_left(Vec2 size, Vec2 pos);   // pos from the parent's top-left corner, y down
Place top_right(Vec2 size, Vec2 pos);  // pos from the parent's top-right corner, x left, y down

// An empty UI child placed as given.
Object& node(Object& parent, std::string name, const Place& at);
// An empty UI child centred at pos.
Object& box(Object& parent, const std::string& name, Vec2 pos, Vec2 size);
// A child that fills its parent, with margins (left, bottom, right, top).
Object& fill(Object& parent, std::string name, float l = 0, float b = 0, float r = 0, float t = 0);

// ---- widgets ----
// A framed panel: translucent ground, thin border and corner brackets.
Image& panel(Object& parent, const std::string& name, Vec2 pos, Vec2 size,
             Image::Frame frame = Image::Frame::Panel, Color ground = kPanel);
Image& panel(Object& parent, std::string name, const Place& at, Color accent = kCyan);
Text& text(Object& parent, const std::string& name, const std::string& content, float font_size,
           Vec2 pos, Vec2 size, TextAlign align = TextAlign::Left, Color color = kWhite);
Text& text(Object& parent, std::string name, std::string content, const Place& at,
           float font_size = 28, TextAlign align = TextAlign::Left, Color color = kWhite);
// A button plate with its label as child "Text"; carries the click sound.
Button& button(Object& parent, const std::string& name, const std::string& label, Vec2 pos,
               Vec2 size, float font_size = 30);
Button& button(Object& parent, std::string name, std::string label, const Place& at,
               float font_size = 28, Color accent = kCyan);
// An input field with "Text" and "Placeholder" children.
InputField& input(Object& parent, const std::string& name, const std::string& placeholder,
                  Vec2 pos, Vec2 size, float font_size = 28);
// A horizontal slider with "Fill Area/Fill" and "Handle Slide Area/Handle".
Slider& slider(Object& parent, const std::string& name, Vec2 pos, Vec2 size, float min,
               float max, float value);
// A toggle with a box, a "Checkmark" and a "Label".
Toggle& toggle(Object& parent, const std::string& name, const std::string& label, Vec2 pos,
               Vec2 size, bool on);
// A picture (sprite by asset name; "" = none).
Image& picture(Object& parent, const std::string& name, const std::string& sprite_name, Vec2 pos,
               Vec2 size);
// Section title: the Chinese title, a small Latin caption below it and an accent rule.
Object& title(Object& parent, std::string name, std::string title, std::string caption,
              const Place& at, Color accent = kCyan);
// Segmented gauge filled from the left to `fraction`.
Image& gauge(Object& parent, std::string name, const Place& at, float fraction,
             Color accent = kCyan);
// A thin accent line.
Image& rule(Object& parent, std::string name, const Place& at, Color accent = kCyan);

// ---- dialogs ----
// The one dialog style of every panel, dialog and pop-up: an opaque navy panel with the title
// form (title, Latin caption, accent rule) at its top left, its body below, and one row of
// equal buttons along its bottom, over a backdrop that dims and blocks everything behind it.
inline constexpr Color kBackdrop{0.0f, 0.01f, 0.03f, 0.6f};  // the dim over what lies behind
inline constexpr float kDialogMargin = 44;    // from the panel's edges to its title and buttons
inline constexpr float kDialogTitleH = 80;    // the title form's height
inline constexpr float kDialogRowH = 70;      // the button row's height
inline constexpr float kDialogBodyTop = kDialogMargin + kDialogTitleH + 24;  // body below the title
struct Dialog {
  Object* backdrop = nullptr;  // full-screen, just below the panel (none for dialog_panel)
  Object* panel = nullptr;
  Image* plate = nullptr;
};
// The panel alone, for a parent that brings its own backdrop.
Dialog dialog_panel(Object& parent, std::string name, std::string title_text, std::string caption,
                    Vec2 size, Vec2 pos = {0, 0}, Color accent = kCyan);
// The panel over its own backdrop (a PanelDim following how far the panel is open).
Dialog dialog(Object& parent, std::string name, std::string title_text, std::string caption,
              Vec2 size, Vec2 pos = {0, 0}, Color accent = kCyan);
// Button i of n in a dialog's bottom row: equal sizes, centred, the first on the left.
Button& dialog_button(Object& panel, std::string name, std::string label, int i, int n,
                      Color accent = kCyan);
// Where a dialog's body goes: between the title form and the button row (`with_row`), with
// the dialog's margins at the sides; `top` moves it further down from the title.
Place dialog_body(Vec2 panel_size, bool with_row = true, float top = 0);

// The click sound every button carries (once; no clip when the scene has no assets).
void add_click_sound(Object& button);

}  // namespace qz::hud
