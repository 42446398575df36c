#pragma once
// Pictures of screens not shown yet (their sprites from files, the 3D meshes' pictures), decoded
// one at a time in frames with time to spare, so that opening a screen does not wait for them:
// a picture decodes in several milliseconds, and a screen with four of them stalled its first
// frame for tens. The glyphs of their texts are rasterised the same way (a page of new text cost
// a first frame several milliseconds more). What is not reached yet still happens when first
// drawn, as before.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace qz {

class Scene;
struct Sprite;

class DecodeAhead {
 public:
  // After a frame whose own work took frame_ms: decodes one waiting picture when the frame left
  // room for it. The first call on a scene finds what waits.
  void after_frame(Scene& scene, double frame_ms);
  size_t waiting() const { return waiting_.size() + glyphs_.size(); }

  // a frame that took longer keeps its time for itself
  static constexpr double kRoomMs = 4.0;

 private:
  void scan(Scene& scene);
  const Scene* scanned_ = nullptr;
  std::vector<std::weak_ptr<Sprite>> waiting_;
  std::vector<std::pair<char32_t, int>> glyphs_;  // code point, pixel size
};

}  // namespace qz
