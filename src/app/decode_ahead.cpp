#include "app/decode_ahead.hpp"

#include "engine/core/scene.hpp"
#include "engine/space/mesh.hpp"
#include "engine/ui/assets.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {

namespace {

bool waits(const Sprite& s) { return !s.pixels && !s.path.empty() && !s.decode_failed; }

}  // namespace

void DecodeAhead::scan(Scene& scene) {
  waiting_.clear();
  scanned_ = &scene;
  Assets* assets = scene.services().assets;
  // hidden screens too: those are the ones a change opens
  std::vector<Object*> stack{&scene.root()};
  while (!stack.empty()) {
    Object* o = stack.back();
    stack.pop_back();
    if (auto* img = o->get<Image>(); img && img->sprite && waits(*img->sprite))
      waiting_.push_back(img->sprite);
    if (auto* mesh = o->get<MeshRenderer>(); mesh && assets && !mesh->texture.empty())
      if (auto s = assets->sprite(mesh->texture); s && waits(*s)) waiting_.push_back(s);
    for (const auto& ch : o->children()) stack.push_back(ch.get());
  }
}

void DecodeAhead::after_frame(Scene& scene, double frame_ms) {
  if (scanned_ != &scene) scan(scene);
  if (frame_ms > kRoomMs) return;
  while (!waiting_.empty()) {
    std::shared_ptr<Sprite> s = waiting_.back().lock();
    waiting_.pop_back();
    if (s && waits(*s)) {
      s->get_pixels();
      return;
    }
  }
}

}  // namespace qz
