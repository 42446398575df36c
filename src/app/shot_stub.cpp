#include "app/shot.hpp"

namespace qz {

// No offscreen renderer is linked into this build.
bool render_scene_to_png(Scene&, int, int, const std::string&) { return false; }

}  // namespace qz
