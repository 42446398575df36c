#pragma once
// Turns the active scene into a draw list: the 3D companion views first, then the UI on top
// in sibling order, each object's scale, rotation and alpha applied to all it holds.
#include <vector>

#include "engine/core/scene.hpp"
#include "engine/render/draw_list.hpp"

namespace qz {

class DrawInputs;

// The one place a frame is made: the ground, the 3D world (engine/space/world_draw), the UI.
// inputs, when given, keeps what the list was built from (DrawInputs::plan); prev, when given
// with inputs whose plan() this frame allowed it, is the list the recorded build made: the parts
// of objects that did not change are copied from it. `out` must be another list than prev.
void build_draw_list(Scene& scene, DrawList& out, DrawInputs* inputs = nullptr,
                     const DrawList* prev = nullptr);

// The axis-aligned box, in canvas units, that an object's rect covers.
Rect canvas_bounds(const Object& o);

// Texts that would be drawn this frame (active, drawn, visible alpha), for checks.
void visible_texts(Scene& scene, std::vector<const class Text*>& out);

}  // namespace qz
