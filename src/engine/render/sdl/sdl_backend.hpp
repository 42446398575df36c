#pragma once
// Draws a DrawList with SDL's renderer (SDL_RenderGeometry), the window's backend and, on an
// offscreen surface, the headless face's pictures.
//  [x] coloured and textured triangles, one geometry call per command
//  [x] RGBA8 and Alpha8 (glyph coverage) textures, partial re-upload of changed regions
//  [x] clip rectangles, straight alpha blending, canvas letterboxed into the output (black bars)
//  [x] keeps its picture with SDL's software renderer: a changed region is drawn over it
//  [x] upright rectangles as fills and blits, the 3D world by a span rasteriser (software only)
//  [x] textures not drawn for a while released
//  [ ] no mip-maps; no partial drawing with accelerated renderers (they draw every frame whole)
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/backend.hpp"
#include "engine/render/draw_list.hpp"
#include "engine/render/sdl/world_raster.hpp"

namespace qz {

// Draws a DrawList with SDL_RenderGeometry: the list's canvas fitted into the output, black bars
// where the aspects differ.
// Straight alpha blending throughout.
class SdlBackend : public Backend {
 public:
  explicit SdlBackend(SDL_Renderer* renderer);
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  // Clears the output to black and draws; presenting is the caller's job. With a region (canvas
  // units) only the pixels in it are drawn again, over the picture already there: for renderers
  // that keep their picture between frames (keeps_picture()).
  void draw(const DrawList& list, int out_w, int out_h, const Rect* region = nullptr) override;
  // With the span rasteriser drawing the whole list, each region apart; else their box.
  void draw_regions(const DrawList& list, int out_w, int out_h, const ChangedRegions& regions) override;
  // The renderer draws into memory that holds the last frame (SDL's software renderer).
  bool keeps_picture() const override { return keeps_picture_; }
  // What the spans drew straight into the window goes to the display as those boxes alone.
  void present() override;
  // For a software renderer made over a surface of one's own (no window): the spans draw straight
  // into it, as they do into a window's. QZ_RASTER_DIRECT=0 keeps the copy through a texture (to
  // compare).
  void draw_into(SDL_Surface* surface) { direct_ = surface; }
  // With SDL's software renderer, the 3D world (and the ground under it) is drawn by a span
  // rasteriser on several threads into a picture of its own, kept while the world stays the
  // same, and copied under the UI. Off by default: pictures of the scene (shots) keep SDL's own.
  void set_world_raster(bool on);
  bool world_raster() const { return world_ != nullptr; }
  // With SDL's software renderer, the whole list (world and UI) is drawn by the span rasteriser
  // into a picture kept between frames, the changed region only, and that region copied to the
  // output: SDL's blender then touches no pixel. The look is SDL's within a level or so on most
  // pixels (PartialRedraw.TheWholeListDrawnBySpans…).
  void set_list_raster(bool on);
  bool list_raster() const { return world_ != nullptr && whole_; }
  bool draws_regions_exactly() const override { return list_raster() && keeps_picture_; }

  // Canvas-to-pixel mapping used by the last draw (for pointer input mapping).
  struct Viewport {
    float scale = 1, x = 0, y = 0;  // pixel = (x + cx·scale, y + (1080 − cy)·scale)
  };
  static Viewport viewport_for(int out_w, int out_h, Vec2 canvas);
  size_t cached_textures() const { return cache_.size(); }

 private:
  struct Cached {
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0;
    uint64_t version = 0;
    uint64_t last_used = 0;
  };
  SDL_Texture* upload(const Texture& t);
  void draw_software(SDL_Texture* tex, const Texture* texture, uint32_t first, uint32_t count);

  bool draw_world(const DrawList& list, int out_w, int out_h, const Viewport& vp, const SDL_Rect& bounds);
  // boxes: pixels, within the output; none: the whole output
  bool draw_whole(const DrawList& list, int out_w, int out_h, const Viewport& vp, const SDL_Rect* boxes,
                  int count);
  // A region (canvas units) to whole pixels and a pixel around, within the canvas; false when
  // nothing of it is on the canvas.
  static bool region_pixels(const Rect& region, const Vec2& canvas, const Viewport& vp, SDL_Rect& out);
  bool picture_for(int out_w, int out_h);
  SDL_Surface* direct_target(int out_w, int out_h);

  SDL_Renderer* renderer_;
  bool keeps_picture_ = false;
  std::unique_ptr<WorldRaster> world_;
  SDL_Texture* world_tex_ = nullptr;
  int world_w_ = 0, world_h_ = 0;
  bool world_fresh_ = false;              // the picture was made again and not drawn from yet
  bool whole_ = false;                    // the whole list through world_, into picture_
  std::vector<uint32_t> picture_;         // out_w × out_h, what the output shows
  std::vector<uint32_t> world_picture_;   // the world alone, while it stays the same
  bool world_kept_ = false;               // world_picture_ holds the world last remembered
  SDL_Surface* direct_ = nullptr;         // drawn into straight, given by draw_into
  bool direct_ok_ = true;                 // the window's surface may be drawn into straight
  SDL_Surface* shown_surface_ = nullptr;  // the surface the spans' picture is in
  void* shown_pixels_ = nullptr;
  static constexpr int kMaxPending = 8;
  SDL_Rect pending_[kMaxPending];  // drawn straight into the window, not yet sent
  int pending_count_ = 0;
  std::unordered_map<int, Cached> cache_;
  uint64_t frame_ = 0;
  std::vector<SDL_Vertex> verts_;
  std::vector<int> indices_;
  std::vector<uint8_t> scratch_;
};

// A w × h picture in memory drawn by SDL's software renderer; needs no display. ok() is false,
// with the reason in error(), when it cannot be made.
class SdlPicture : public PictureBackend {
 public:
  SdlPicture(int w, int h);
  ~SdlPicture() override;
  SdlPicture(const SdlPicture&) = delete;
  SdlPicture& operator=(const SdlPicture&) = delete;

  bool ok() const override { return backend_ != nullptr; }
  const std::string& error() const { return error_; }
  bool keeps_picture() const override { return true; }
  void draw(const DrawList& list, int out_w, int out_h, const Rect* region = nullptr) override;
  std::vector<uint8_t> picture() const override;

 private:
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<SdlBackend> backend_;
  std::string error_;
};

// Software render of a draw list into a w×h PNG; needs no display. False (and a line on stderr)
// when the size is unusable or the file cannot be written.
bool render_to_png(const DrawList& list, int w, int h, const std::string& path, std::string* why = nullptr);

}  // namespace qz
