#pragma once
// Draws the scene's current frame offscreen into a PNG file.
#include <string>

#include "engine/core/scene.hpp"

namespace qz {

bool render_scene_to_png(Scene& scene, int w, int h, const std::string& path, std::string* why = nullptr);

}  // namespace qz
