#pragma once
// Turns the active scene into a draw list: the 3D companion views first, then the UI on top
// in sibling order, each object's scale, rotation and alpha applied to all it holds.
#include <functional>

#include "engine/core/scene.hpp"
#include "engine/render/draw_list.hpp"

namespace qz {

// Draws 3D content through the main camera, under the UI. Set by the 3D module.
using WorldDrawer = std::function<void(Scene&, DrawList&)>;
void set_world_drawer(WorldDrawer fn);

void build_draw_list(Scene& scene, DrawList& out);

// The axis-aligned box, in canvas units, that an object's rect covers.
Rect canvas_bounds(const Object& o);

// Texts that would be drawn this frame (active, drawn, visible alpha), for checks.
void visible_texts(Scene& scene, std::vector<const class Text*>& out);

}  // namespace qz
