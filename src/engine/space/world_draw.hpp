#pragma once
// Draws the 3D companion views into the draw list, under the UI.
#include "engine/core/scene.hpp"
#include "engine/render/draw_list.hpp"

namespace qz {

// Every active MeshRenderer and LineRenderer through the main camera, flat-shaded, far first.
void draw_world(Scene& scene, DrawList& out);
// Hands draw_world to the scene renderer; call once at start-up.
void install_world_drawer();

}  // namespace qz
