// Pictures of the scene natively: SDL's software renderer in libqz_window.so, opened on the first
// shot, so a run that takes none never maps SDL.
#include "app/shot.hpp"

#include "app/native/modules.hpp"
#include "engine/core/log.hpp"
#include "engine/platform/image.hpp"

namespace qz {

std::unique_ptr<PictureBackend> open_picture_backend(int w, int h, std::string& why) {
  using Open = PictureBackend* (*)(int, int, std::string*);
  std::string error;
  auto open = reinterpret_cast<Open>(module_symbol("libqz_window.so", "qz_picture_backend", error));
  if (!open) {
    why = "no picture support: " + error;
    return nullptr;
  }
  return std::unique_ptr<PictureBackend>(open(w, h, &why));
}

bool render_scene_to_png(Scene& scene, int w, int h, const std::string& path, std::string* why) {
  auto failed = [&](std::string reason) {
    log_error("shot: " + reason);
    if (why) *why = std::move(reason);
    return false;
  };
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
    return failed("unusable picture size " + std::to_string(w) + "x" + std::to_string(h));
  if (path.empty()) return failed("no file name");
  std::string reason;
  ScenePicture picture(w, h);
  std::vector<uint8_t> px = picture.draw(scene, &reason);
  if (px.empty() || !write_png_rgba(path, px.data(), w, h, w * 4, &reason)) return failed(reason);
  return true;
}

}  // namespace qz
