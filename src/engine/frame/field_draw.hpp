#pragma once
// How an input field draws what editing adds: its text scrolled to the caret and clipped to its
// rect, the selection, the input method's underline, the blinking caret, the focus mark, and the
// note that the length limit was reached.
#include <vector>

#include "engine/render/draw_list.hpp"

namespace qz {

class Object;
class Text;
class InputField;
class Selectable;

// The field whose text component `t` is, if any.
const InputField* field_of_text(const Object& o, const Text& t);
// Draws the field's text in place of the plain text; to_canvas places the text rect's layout
// box (what InputField::view_to_canvas() says) and size is o's, both known to a drawing walk
// without asking every ancestor.
void draw_field_text(DrawList& dl, const Object& o, const InputField& f, float alpha, const Mat3& to_canvas,
                     Vec2 size);
// The focus mark around the field being edited.
void draw_field_focus(DrawList& dl, const InputField& f, float alpha);
// The same mark around a button, toggle or slider reached by Tab.
void draw_control_focus(DrawList& dl, const Selectable& c, float alpha);
// The limit note, drawn last so that no clip or neighbour hides it.
void draw_field_notice(DrawList& dl, const InputField& f);

}  // namespace qz
