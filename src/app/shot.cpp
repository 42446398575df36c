// Pictures of the scene natively: SDL's software renderer in libqz_window.so, opened on the first
// shot, so a run that takes none never maps SDL.
#include "app/shot.hpp"

#include "app/native/modules.hpp"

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

}  // namespace qz
