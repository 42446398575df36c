#pragma once
// Draws the 3D companion views into the draw list, under the UI (the frame builder calls it first).
#include "engine/core/scene.hpp"
#include "engine/render/draw_list.hpp"

namespace qz {

// Every active MeshRenderer and LineRenderer through the main camera, flat-shaded, far first.
void draw_world(Scene& scene, DrawList& out);

}  // namespace qz
