#include "app/shot.hpp"

#include "engine/core/log.hpp"
#include "engine/frame/frame_builder.hpp"
#include "engine/platform/image.hpp"

namespace qz {

namespace {
constexpr int kMaxSide = 16384;
}  // namespace

std::vector<uint8_t> ScenePicture::draw(Scene& scene, std::string* why) {
  auto failed = [&](std::string reason) {
    if (why) *why = std::move(reason);
    return std::vector<uint8_t>{};
  };
  if (w_ <= 0 || h_ <= 0 || w_ > kMaxSide || h_ > kMaxSide)
    return failed("unusable picture size " + std::to_string(w_) + "x" + std::to_string(h_));
  if (!backend_) {
    std::string reason;
    backend_ = open_picture_backend(w_, h_, reason);
    if (!backend_) return failed(reason);
    presenter_ = std::make_unique<Presenter>(*backend_);
    presenter_->set_output(w_, h_);
  }
  build_draw_list(scene, list_);
  presenter_->invalidate();  // each picture whole, as a fresh one would be
  if (presenter_->show(list_) == Presenter::Shown::Failed) return failed("the picture could not be drawn");
  std::vector<uint8_t> px = backend_->picture();
  if (px.size() != size_t(w_) * size_t(h_) * 4) return failed("cannot read the drawn picture");
  return px;
}

// Both faces write the picture the same way, so a full disk or a folder in the way fails alike.
bool render_scene_to_png(Scene& scene, int w, int h, const std::string& path, std::string* why) {
  auto failed = [&](std::string reason) {
    log_error("shot: " + reason);
    if (why) *why = std::move(reason);
    return false;
  };
  if (path.empty()) return failed("no file name");
  std::string reason;
  ScenePicture picture(w, h);
  std::vector<uint8_t> px = picture.draw(scene, &reason);
  if (px.empty() || !write_png_rgba(path, px.data(), w, h, w * 4, &reason)) return failed(reason);
  return true;
}

}  // namespace qz
