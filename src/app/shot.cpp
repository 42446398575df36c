#include "app/shot.hpp"

#include "engine/frame/frame_builder.hpp"
#include "app/native/modules.hpp"

namespace qz {

bool render_scene_to_png(Scene& scene, int w, int h, const std::string& path, std::string* why) {
  DrawList list;
  build_draw_list(scene, list);
  return render_png(list, w, h, path, why);
}

}  // namespace qz
