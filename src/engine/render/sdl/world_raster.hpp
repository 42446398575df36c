#pragma once
// A draw list (the whole of it, or the world's part before DrawList::world_end()) drawn into
// 32-bit pixels on several threads, each taking a band of rows, within a box of pixels.
// SDL's software renderer fills a triangle pixel by pixel through its general blender; span fills
// draw the same several times faster. The look is SDL's: pixel centres decide coverage (shared
// edges by the top-left rule), triangles sample pictures at the nearest texel, an upright
// rectangle is a fill or a picture copied 1:1 or stretched with filtering (as SDL's rectangle
// copies draw them), colours blend with straight alpha. What a pixel gets does not depend on the
// box, so a region drawn over a kept picture gives the picture a whole draw gives.
#include <atomic>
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
  // threads: drawing at once (the calling thread is one of them); 0 picks by the machine.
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
  struct Box {
    int x0, y0, x1, y1;  // pixels, ends exclusive
  };
  // Within `box` (the whole target when null): black outside the canvas, then the list's
  // indices [0, end) in order.
  void draw(const DrawList& list, uint32_t end, const Target& t, const Box* box = nullptr);
  // The same, the indices before `begin` taken from `under` (a picture of them, drawn at the
  // same place with the target's pitch) instead of drawn again.
  void draw_over(const DrawList& list, uint32_t begin, uint32_t end, const uint32_t* under, const Target& t,
                 const Box* box = nullptr);
  // Keeps the list's indices [0, end) for same_as_last (draw() keeps what it drew).
  void remember(const DrawList& list, uint32_t end, const Target& t);
  // Whether the list's indices [0, end) are what was last drawn or kept, at the same place.
  bool same_as_last(const DrawList& list, uint32_t end, const Target& t) const;
  int bands() const { return static_cast<int>(workers_.size()) + 1; }

 private:
  // What a thread keeps between the pictures it stretches, so that none allocates a frame. Kept
  // here, not thread_local: this code runs in a module opened with dlopen, and a module's own
  // thread-local storage is what the leak checker's stop-the-world cannot walk.
  struct Scratch {
    std::vector<int> cols;
    std::vector<uint32_t> weights;
  };
  void band(int y0, int y1, Scratch& scratch);
  void run_bands();
  void take_strips(int index);
  void worker(int index);

  // the job of the frame
  const DrawList* list_ = nullptr;
  uint32_t end_ = 0;
  uint32_t begin_ = 0;
  const uint32_t* under_ = nullptr;
  Target target_{};
  Box box_{};
  // what the last draw was made from
  std::vector<Vertex> last_vertices_;
  std::vector<uint32_t> last_indices_;
  std::vector<DrawCmd> last_commands_;
  Target last_target_{};
  Vec2 last_canvas_{0, 0};
  bool drawn_ = false;

  std::vector<Scratch> scratch_;  // one a thread: [0] the calling one, then each worker's
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable start_, done_;
  uint64_t generation_ = 0;
  int strips_ = 0;
  std::atomic<int> next_strip_{0}, strips_done_{0};
  bool quit_ = false;
};

}  // namespace qz
