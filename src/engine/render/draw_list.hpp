#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/render/geometry.hpp"
#include "engine/render/text_layout.hpp"
#include "engine/render/texture.hpp"

namespace qz {

// x, y in canvas units: origin bottom-left, y up, canvas 1080 high and 1920 or more wide (the list's
// canvas()). Colour 0xRRGGBBAA, straight alpha.
struct Vertex {
  float x, y;
  float u, v;
  uint32_t rgba;
};

// Bitwise, by words (the page's C library compares a byte at a time).
[[gnu::always_inline]] inline bool same_vertex(const Vertex& a, const Vertex& b) {
  static_assert(sizeof(Vertex) == 20);
  uint64_t a0, a1, b0, b1;
  uint32_t a2, b2;
  std::memcpy(&a0, &a.x, 8), std::memcpy(&a1, &a.u, 8), std::memcpy(&a2, &a.rgba, 4);
  std::memcpy(&b0, &b.x, 8), std::memcpy(&b1, &b.u, 8), std::memcpy(&b2, &b.rgba, 4);
  return a0 == b0 && a1 == b1 && a2 == b2;
}

struct DrawCmd {
  const Texture* texture;  // nullptr = solid colour
  uint32_t first_index, index_count;
  Rect clip;
  bool has_clip;
  uint64_t texture_version = 0;  // the texture's pixels when the command was made
  // a texture freed and another made at its address starts at the same version: the id tells them apart
  int texture_id = 0;
  bool same_texture(const DrawCmd& o) const { return texture == o.texture && texture_id == o.texture_id; }
};

// What one kept layout looked like on the canvas last time it was drawn: the glyph quads, in page
// runs. While the layout, its transform and fade and the atlas's glyph places stay the same,
// drawing the text again copies them (text is most of every frame's vertices).
class TextMesh {
 private:
  friend class DrawList;
  struct Run {
    const Texture* texture;
    int page;
    uint32_t first, count;  // vertices, four a quad
  };
  uint64_t serial_ = 0;
  const GlyphAtlas* atlas_ = nullptr;
  size_t atlas_emptied_ = 0;
  Mat3 to_canvas_{0.0f};
  float alpha_ = -1.0f;
  std::vector<Vertex> vertices_;
  std::vector<Run> runs_;
};

// Where a frame changed: a few boxes (canvas units) apart from one another, so that a turning
// planet and a clock across the screen are drawn as two, not as the box around both.
struct ChangedRegions {
  static constexpr int kMax = 4;
  Rect boxes[kMax];
  int count = 0;  // 0: nothing changed
  // Adds a box: into one it overlaps or lies close to, else apart while there is room, else into
  // the one it grows least.
  void add(const Rect& r);
  // The box around all of them (an empty rect when there are none).
  Rect bounds() const;
  // Boxes that came to overlap, or lie so close that one box costs less, become one.
  void settle();
};

// Backend-free list of triangles; consecutive draws with the same texture and clip share a command.
class DrawList {
 public:
  DrawList() = default;
  // Text is drawn from this atlas; null (the default) means default_glyph_atlas().
  explicit DrawList(GlyphAtlas* atlas) : atlas_(atlas) {}

  void clear();
  // The canvas the list is drawn on, in canvas units; backends fit it to their output.
  void set_canvas(Vec2 size) { canvas_ = size; }
  Vec2 canvas() const { return canvas_; }
  void push_clip(Rect r);  // intersected with the clip in effect
  void pop_clip();         // an unmatched pop is ignored
  bool clip_active() const { return !clips_.empty(); }
  Rect current_clip() const { return clips_.empty() ? Rect{} : clips_.back(); }

  void quad(const Vec2 corners[4], uint32_t rgba);  // corners in order around the quad
  void quad_tex(const Vec2 corners[4], const Vec2 uvs[4], const Texture* texture, uint32_t rgba);
  void rect(Rect r, uint32_t rgba);  // axis-aligned solid quad
  void triangles(const Vertex* v, size_t n,
                 const Texture* texture);  // n multiple of 3; a remainder is dropped
  void line(Vec2 a, Vec2 b, float width, uint32_t rgba);
  // to_canvas maps layout box coordinates (y down from its top-left) to canvas units.
  // A mesh, when given, keeps the quads for the next frame (see TextMesh); only layouts with a
  // serial are kept.
  void text(const TextLayoutResult& layout, const Mat3& to_canvas, float alpha, TextMesh* mesh = nullptr);

  // The 3D world's triangles are the indices before this one (with the ground under them); the
  // UI is drawn after it. 0: no world.
  void set_world_end(uint32_t end_index) { world_end_ = end_index; }
  uint32_t world_end() const { return world_end_; }

  // Appends what another list drew between two of its points (vertex and index counts taken
  // together, clips balanced in between), as the calls that drew it would append it here: the
  // indices moved to the new vertices, the commands joined where the calls would join them.
  // For a frame that builds again only what changed (engine/frame/draw_inputs.hpp).
  void append_from(const DrawList& from, uint32_t v0, uint32_t i0, uint32_t v1, uint32_t i1);

  const std::vector<Vertex>& vertices() const { return vertices_; }
  const std::vector<uint32_t>& indices() const { return indices_; }
  const std::vector<DrawCmd>& commands() const { return commands_; }

  // Same triangles, textures (at the same pixels), clips and order: drawing either gives the same
  // picture. A face presents a new frame only when its list differs from the one on screen.
  bool same_as(const DrawList& o) const;
  // Where drawing this list over a picture of `before` can change it: the bounding box, in canvas
  // units, of the triangles that differ between the two (an empty rect when none does). False
  // when that cannot be told cheaply (the commands differ, or a picture's pixels changed in place):
  // then anything may have changed.
  // exact: the drawer gives every pixel the same however the region cuts a picture or triangle
  // (the window's span rasteriser), so the box needs no growing to whole pictures.
  bool changed_region(const DrawList& before, Rect& out, bool exact = false) const;
  // The same as a few boxes, each given the margin the drawer needs; only an exact drawer gets
  // more than one (a drawer that grows a box to the pictures it touches gets the one box).
  bool changed_regions(const DrawList& before, ChangedRegions& out, bool exact = false) const;

 private:
  // Starts or extends the command for this texture and the current clip; false when clipped away.
  bool begin(const Texture* texture);
  // Appends a quad to the command begin() opened.
  void put_quad(const Vec2 corners[4], const Vec2 uvs[4], uint32_t rgba);
  void add_indices(uint32_t base, const uint32_t* idx, size_t n);
  // Appends quads (four vertices each) to the command begin() opened.
  void put_quads(const Vertex* v, size_t quads);
  bool changed_region_past_world(const DrawList& before, ChangedRegions& out, bool exact) const;
  static void bake(TextMesh& mesh, GlyphAtlas& atlas, const TextLayoutResult& layout, const Mat3& to_canvas,
                   float alpha);

  GlyphAtlas* atlas_ = nullptr;
  uint32_t world_end_ = 0;
  Vec2 canvas_{kCanvasWidth, kCanvasHeight};
  std::vector<Vertex> vertices_;
  std::vector<uint32_t> indices_;
  std::vector<DrawCmd> commands_;
  std::vector<Rect> clips_;
  TextMesh scratch_;  // for texts nobody keeps
  // the atlas texts draw from, looked up once while the default font stays the same
  GlyphAtlas* frame_atlas_ = nullptr;
  uint64_t frame_font_ = 0;
};

// Canvas position of a layout-box point under an affine to_canvas transform.
inline Vec2 transform_point(const Mat3& m, Vec2 p) {
  glm::vec3 r = m * glm::vec3(p, 1.0f);
  return Vec2{r.x, r.y};
}

// From the layout box of a rect (top-left origin, y down) to the canvas: the rect is `size` big
// about `pivot`, placed by the 3D world matrix `world` (whose x/y part is what the canvas sees).
inline Mat3 rect_box_to_canvas(const glm::mat4& world, Vec2 size, Vec2 pivot) {
  Mat3 m2(1.0f);
  m2[0] = glm::vec3(world[0].x, world[0].y, 0);
  m2[1] = glm::vec3(world[1].x, world[1].y, 0);
  m2[2] = glm::vec3(world[3].x, world[3].y, 1);
  Vec2 lo = -pivot * size;
  Vec2 hi = (Vec2(1, 1) - pivot) * size;
  Mat3 box(1.0f);
  box[1][1] = -1.0f;
  box[2] = glm::vec3(lo.x, hi.y, 1);
  return m2 * box;
}

// The transform that puts a layout box with its top-left at canvas (left, top) unscaled.
inline Mat3 box_to_canvas(float left, float top) {
  Mat3 m(1.0f);
  m[1][1] = -1.0f;
  m[2][0] = left;
  m[2][1] = top;
  return m;
}

}  // namespace qz
