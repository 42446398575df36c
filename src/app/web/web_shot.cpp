// `shot` in the browser build: the draw list rendered on the CPU (the node runner has no GPU).
#include <cstdio>

#include "app/shot.hpp"
#include "engine/platform/image.hpp"
#include "engine/render/web/soft_raster.hpp"

namespace qz {

std::unique_ptr<PictureBackend> open_picture_backend(int, int, std::string&) {
  return std::make_unique<SoftBackend>();
}

bool render_scene_to_png(Scene& scene, int w, int h, const std::string& path, std::string* why) {
  auto failed = [&](std::string msg) {
    if (why)
      *why = std::move(msg);
    else
      std::fprintf(stderr, "shot: %s\n", msg.c_str());
    return false;
  };
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
    return failed("unusable picture size " + std::to_string(w) + "x" + std::to_string(h));
  if (path.empty()) return failed("no file name");
  std::string reason;
  ScenePicture picture(w, h);
  std::vector<uint8_t> px = picture.draw(scene, &reason);
  // written and closed as the native face writes it, so a full disk or a folder there is a failure
  if (px.empty() || !write_png_rgba(path, px.data(), w, h, w * 4, &reason)) return failed(reason);
  return true;
}

}  // namespace qz
