// `shot` in the browser build: the draw list rendered on the CPU (the node runner has no GPU).
#include "app/shot.hpp"
#include "engine/render/web/soft_raster.hpp"

namespace qz {

std::unique_ptr<PictureBackend> open_picture_backend(int, int, std::string&) {
  return std::make_unique<SoftBackend>();
}

}  // namespace qz
