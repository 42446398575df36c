// `shot` in the browser build: the draw list rendered on the CPU (the node runner has no GPU).
#include "app/shot.hpp"
#include "engine/frame/frame_builder.hpp"
#include "engine/render/web/soft_raster.hpp"

namespace qz {

bool render_scene_to_png(Scene& scene, int w, int h, const std::string& path, std::string* why) {
  DrawList list;
  build_draw_list(scene, list);
  return soft_render_to_png(list, w, h, path, why, list.canvas().x, list.canvas().y);
}

}  // namespace qz
