#pragma once
// Draws the 3D companion views into the draw list, under the UI (the frame builder calls it first).
#include "engine/core/scene.hpp"
#include "engine/render/draw_list.hpp"

namespace qz {

// Every active MeshRenderer and LineRenderer through the main camera, flat-shaded, far first.
void draw_world(Scene& scene, DrawList& out);
// Whether draw_world would put the same triangles in a list as its last call did, for this scene.
bool world_unchanged(Scene& scene);
// Moves on whenever draw_world puts other triangles in a list than its call before did.
uint64_t world_draw_changes();

}  // namespace qz
