#pragma once
// Draws a DrawList with WebGL 2 (OpenGL ES 3.0 through emscripten), the browser face's renderer,
// or with WebGL 1 where the browser has none (the same picture: GLSL ES 1.00, luminance glyph
// textures, regions packed before upload, no vertex array object).
//  [x] coloured and textured triangles, 32-bit indices; one draw call per run of commands that
//      share a scissor box and a texture (solid-colour ones join any run)
//  [x] vertex and index buffers kept: only the bytes that changed since the last frame are sent;
//      while the commands and indices stay the same, only the vertices that changed are looked at
//      again (a few ranges apart, each sent by itself)
//  [x] GL state set once and kept: each call is a trip through the browser's WebGL, so one that
//      sets what is already set is skipped
//  [x] RGBA8 and Alpha8 (glyph coverage) textures, partial re-upload of changed regions
//  [x] clip rectangles as scissor boxes
//  [x] straight alpha blending, as the SDL backend
//  [x] canvas letterboxed into the drawing buffer (black bars), device pixels
//  [x] textures not drawn for a while released
//  [x] on a drawing buffer the browser preserves, only the changed region is drawn again (a
//      scissor box: the pixels in it come out as a whole draw gives them), as its few boxes
//      apart where they lie apart
//  [ ] no mip-maps (the UI is drawn near 1:1)
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/render/backend.hpp"
#include "engine/render/draw_list.hpp"

namespace qz {

class WebGlBackend : public Backend {
 public:
  // Needs a current WebGL context of `version` (2, or 1 with OES_element_index_uint enabled).
  // With `parallel_compile` (KHR_parallel_shader_compile enabled on it) the shaders compile in
  // the background; ready() tells when they are done.
  explicit WebGlBackend(bool parallel_compile = false, int version = 2);
  // The context was made with preserveDrawingBuffer: the picture stays in the buffer between
  // frames, and a changed frame is drawn only where it changed.
  void set_preserved(bool preserved) { preserved_ = preserved; }
  ~WebGlBackend() override;
  WebGlBackend(const WebGlBackend&) = delete;
  WebGlBackend& operator=(const WebGlBackend&) = delete;

  // False while the shaders are still compiling; once true, ok() tells whether they work.
  bool ready() override;
  bool ok() const override { return program_ != 0 && linked_; }
  // Not while a 3D world is shown: turning, it changes a quarter of the canvas or more, and
  // finding where costs the page's main thread more than the smaller draw saves.
  bool keeps_picture() const override { return preserved_ && !world_shown_; }
  // A scissor only drops fragments: every pixel inside it is what the whole draw gives.
  bool draws_regions_exactly() const override { return true; }
  // Clears the drawing buffer (out_w × out_h device pixels) to black and draws the whole list;
  // with a region (canvas units; only on a preserved buffer), only the pixels inside it.
  void draw(const DrawList& list, int out_w, int out_h, const Rect* region = nullptr) override;
  // The same over a few boxes: each cleared and drawn by itself, the runs reaching into it only.
  void draw_regions(const DrawList& list, int out_w, int out_h, const ChangedRegions& regions) override;
  size_t cached_textures() const { return cache_.size(); }
  // How many frames of those were drawn as more than one box.
  uint64_t regions_drawn_apart() const { return region_boxes_apart_; }
  // How many frames were drawn as a region over the kept picture.
  uint64_t regions_drawn() const { return regions_drawn_; }

 private:
  struct Cached {
    unsigned tex = 0;
    int w = 0, h = 0;
    uint64_t version = 0;
    uint64_t last_used = 0;
  };
  // The texture's GL name, its pixels sent where they changed (which binds it).
  unsigned upload(const Texture& t);
  // True when the buffer's bytes changed.
  bool send_changed(unsigned target, std::vector<uint8_t>& kept, size_t& capacity, const void* data,
                    size_t bytes);
  void bind_vertex_layout();
  // The list's vertices into the vertex buffer: the whole list restaged where its commands or
  // indices changed, else only the vertices that differ from the last frame's.
  void send_vertices(const DrawList& list, bool indices_changed);
  void restage(const DrawList& list);
  void find_reach(const DrawList& list);
  void scissor(int x0, int y0, int x1, int y1);

  void finish_program();

  unsigned program_ = 0, vao_ = 0, vbo_ = 0, ibo_ = 0, white_ = 0;
  unsigned vs_ = 0, fs_ = 0;
  bool linked_ = false, checked_ = false, parallel_ = false, preserved_ = false;
  int version_ = 2;
  std::vector<uint8_t> rows_;  // WebGL 1 has no UNPACK_ROW_LENGTH: a region is packed here first
  int u_map_ = -1, u_tex_ = -1, u_alpha_ = -1;
  std::unordered_map<int, Cached> cache_;
  // one draw call: a scissor box (x0, y0, x1, y1), a texture (0: solid colours only), indices
  struct Run {
    int box[4];
    unsigned tex;
    bool alpha;
    uint32_t first, count;
    float reach[4];  // where its triangles reach, in pixels with a pixel's margin (regions only)
  };
  std::vector<Run> runs_;
  unsigned bound_ = 0;  // the texture bound now
  // What the last list sent held, while its commands and indices stay: each command's vertices and
  // where they reach (canvas units; lo > hi: nowhere).
  struct Kept {
    uint32_t first, count;
    bool solid;
    uint32_t vmin, vmax;
    float lo[2], hi[2];
  };
  std::vector<Kept> kept_cmds_, no_cmds_;
  std::vector<uint8_t> solid_;  // per vertex: a solid command's (its u goes to the buffer as kSolidU)
  bool kept_valid_ = false;
  bool reach_valid_ = false;       // kept_cmds_'s vertices and reach are known
  std::vector<uint32_t> changed_;  // this frame's changed vertex ranges, [from, to) pairs
  // the state the context holds (set once, or when it changes)
  bool state_set_ = false;
  int viewport_[2] = {-1, -1};
  int scissor_[4] = {-1, -1, -1, -1};
  float map_[4] = {0, 0, 0, 0};
  float alpha_only_ = -1;
  // what the vertex and index buffers hold, and the size of their stores
  std::vector<uint8_t> vbo_data_, ibo_data_;
  size_t vbo_capacity_ = 0, ibo_capacity_ = 0;
  uint64_t frame_ = 0;
  // what the preserved buffer holds: a whole picture of this size and canvas (a region is drawn
  // only over one)
  bool drawn_whole_ = false;
  bool world_shown_ = false;  // the last list drawn had a 3D world
  uint64_t regions_drawn_ = 0, region_boxes_apart_ = 0;
  const ChangedRegions* apart_ = nullptr;  // the boxes of draw_regions, while it draws
  int kept_w_ = 0, kept_h_ = 0;
  float kept_canvas_[2] = {0, 0};
};

}  // namespace qz
