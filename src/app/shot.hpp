#pragma once
// Pictures of the scene's current frame, drawn offscreen through a presenter as the faces draw
// theirs: `shot` writes one as a PNG, the ink checks compare them.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/scene.hpp"
#include "engine/render/backend.hpp"
#include "engine/render/draw_list.hpp"
#include "engine/render/presenter.hpp"

namespace qz {

// The face's offscreen backend, w × h pixels: SDL's software renderer (libqz_window.so) natively,
// the software rasteriser in the browser build. Null with the reason in `why`.
std::unique_ptr<PictureBackend> open_picture_backend(int w, int h, std::string& why);

class ScenePicture {
 public:
  ScenePicture(int w, int h) : w_(w), h_(h) {}
  // The frame's RGBA rows, drawn whole; empty with the reason in `why` when it cannot be drawn.
  std::vector<uint8_t> draw(Scene& scene, std::string* why = nullptr);

 private:
  int w_, h_;
  std::unique_ptr<PictureBackend> backend_;
  std::unique_ptr<Presenter> presenter_;
  DrawList list_;
};

bool render_scene_to_png(Scene& scene, int w, int h, const std::string& path, std::string* why = nullptr);

}  // namespace qz
