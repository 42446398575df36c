#pragma once
// Small builders for the terminal's HUD look, so that every screen's layout code stays short:
// a framed panel, a text, a button with its label, an input field, a slider, a toggle.
// Positions are the pivot's place relative to the parent's centre (anchors centred), in
// canvas units; sizes in canvas units.
#include <string>

#include "engine/ui/widgets.hpp"

namespace qz::hud {

// Colours of the look.
inline constexpr Color kGround{0.024f, 0.043f, 0.086f, 0.92f};
inline constexpr Color kPanel{0.035f, 0.075f, 0.14f, 0.85f};
inline constexpr Color kCyan{0.16f, 0.83f, 1.0f, 1.0f};
inline constexpr Color kWhite{0.92f, 0.96f, 1.0f, 1.0f};
inline constexpr Color kDim{0.45f, 0.58f, 0.7f, 1.0f};
inline constexpr Color kWarn{1.0f, 0.35f, 0.25f, 1.0f};

// An object with a rect at pos (centre-anchored) and size.
Object& box(Object& parent, const std::string& name, Vec2 pos, Vec2 size);
// A full-parent object.
Object& fill(Object& parent, const std::string& name);
// A framed panel: translucent ground, thin border and corner brackets.
Image& panel(Object& parent, const std::string& name, Vec2 pos, Vec2 size,
             Image::Frame frame = Image::Frame::Panel, Color ground = kPanel);
Text& text(Object& parent, const std::string& name, const std::string& content, float font_size,
           Vec2 pos, Vec2 size, TextAlign align = TextAlign::Left, Color color = kWhite);
// A button whose label is a child Text named "Text".
Button& button(Object& parent, const std::string& name, const std::string& label, Vec2 pos,
               Vec2 size, float font_size = 30);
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

}  // namespace qz::hud
