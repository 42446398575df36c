#pragma once
// The 3D world's part of a draw list (the ground and the world's triangles, everything before
// DrawList::world_end()) drawn into 32-bit pixels on several threads, each taking a band of rows.
// SDL's software renderer fills a triangle pixel by pixel through its general blender; the
// world's triangles are flat-coloured or textured ones, which a span fill draws several times
// faster. Pixel centres decide coverage (shared edges by the top-left rule), pictures are
// sampled at the nearest texel, colours blend with straight alpha.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/render/draw_list.hpp"

namespace qz {

class WorldRaster {
 public:
  // threads: bands drawn at once (the calling thread draws one of them); 0 picks by the machine.
  explicit WorldRaster(int threads = 0);
  ~WorldRaster();
  WorldRaster(const WorldRaster&) = delete;
  WorldRaster& operator=(const WorldRaster&) = delete;

  struct Target {
    uint32_t* pixels;  // 0xAARRGGBB
    int pitch;         // in pixels
    int w, h;
    // canvas to pixels: (x + cx·scale, y + (canvas_h − cy)·scale)
    float scale, x, y;
  };
  // Black outside the canvas, then the list's indices [0, end) in order.
  void draw(const DrawList& list, uint32_t end, const Target& t);
  // Whether the list's world part is what the last draw drew, at the same place.
  bool same_as_last(const DrawList& list, uint32_t end, const Target& t) const;
  int bands() const { return static_cast<int>(workers_.size()) + 1; }

 private:
  void band(int y0, int y1);
  void run_bands();
  void worker(int index);

  // the job of the frame
  const DrawList* list_ = nullptr;
  uint32_t end_ = 0;
  Target target_{};
  // what the last draw was made from
  std::vector<Vertex> last_vertices_;
  std::vector<uint32_t> last_indices_;
  std::vector<DrawCmd> last_commands_;
  Target last_target_{};
  Vec2 last_canvas_{0, 0};
  bool drawn_ = false;

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable start_, done_;
  uint64_t generation_ = 0;
  int pending_ = 0;
  bool quit_ = false;
};

}  // namespace qz
