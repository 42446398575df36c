#include "engine/render/draw_list.hpp"

#include <cmath>
#include <cstring>

namespace qz {

void DrawList::clear() {
  vertices_.clear();
  indices_.clear();
  commands_.clear();
  clips_.clear();
}

bool DrawList::same_as(const DrawList& o) const {
  if (vertices_.size() != o.vertices_.size() || indices_.size() != o.indices_.size() ||
      commands_.size() != o.commands_.size())
    return false;
  for (size_t i = 0; i < commands_.size(); ++i) {
    const DrawCmd &a = commands_[i], &b = o.commands_[i];
    if (a.texture != b.texture || a.first_index != b.first_index || a.index_count != b.index_count ||
        a.has_clip != b.has_clip || (a.has_clip && !(a.clip == b.clip)) ||
        a.texture_version != b.texture_version)
      return false;
  }
  // bitwise: a vertex that moved by any amount is a change
  return std::memcmp(vertices_.data(), o.vertices_.data(), vertices_.size() * sizeof(Vertex)) == 0 &&
         std::memcmp(indices_.data(), o.indices_.data(), indices_.size() * sizeof(uint32_t)) == 0;
}

void DrawList::push_clip(Rect r) {
  clips_.push_back(clips_.empty() ? r.intersect(r) : clips_.back().intersect(r));
}

void DrawList::pop_clip() {
  if (!clips_.empty()) clips_.pop_back();
}

bool DrawList::begin(const Texture* texture) {
  bool clipped = !clips_.empty();
  Rect clip = clipped ? clips_.back() : Rect{};
  if (clipped && clip.empty()) return false;
  if (!commands_.empty()) {
    const DrawCmd& last = commands_.back();
    if (last.texture == texture && last.has_clip == clipped && (!clipped || last.clip == clip)) {
      return true;
    }
  }
  commands_.push_back(DrawCmd{texture, static_cast<uint32_t>(indices_.size()), 0, clip, clipped,
                              texture ? texture->version : 0});
  return true;
}

void DrawList::add_indices(uint32_t base, const uint32_t* idx, size_t n) {
  for (size_t i = 0; i < n; ++i) indices_.push_back(base + idx[i]);
  commands_.back().index_count += static_cast<uint32_t>(n);
}

void DrawList::quad_tex(const Vec2 corners[4], const Vec2 uvs[4], const Texture* texture,
                        uint32_t rgba) {
  if (!begin(texture)) return;
  auto base = static_cast<uint32_t>(vertices_.size());
  for (int i = 0; i < 4; ++i) {
    vertices_.push_back(Vertex{corners[i].x, corners[i].y, uvs[i].x, uvs[i].y, rgba});
  }
  static constexpr uint32_t kQuad[6] = {0, 1, 2, 0, 2, 3};
  add_indices(base, kQuad, 6);
}

void DrawList::quad(const Vec2 corners[4], uint32_t rgba) {
  static const Vec2 kNoUv[4] = {};
  quad_tex(corners, kNoUv, nullptr, rgba);
}

void DrawList::rect(Rect r, uint32_t rgba) {
  if (r.empty()) return;
  const Vec2 c[4] = {{r.x, r.y}, {r.right(), r.y}, {r.right(), r.top()}, {r.x, r.top()}};
  quad(c, rgba);
}

void DrawList::triangles(const Vertex* v, size_t n, const Texture* texture) {
  n -= n % 3;
  if (n == 0 || v == nullptr || !begin(texture)) return;
  auto base = static_cast<uint32_t>(vertices_.size());
  vertices_.insert(vertices_.end(), v, v + n);
  for (size_t i = 0; i < n; ++i) indices_.push_back(base + static_cast<uint32_t>(i));
  commands_.back().index_count += static_cast<uint32_t>(n);
}

void DrawList::line(Vec2 a, Vec2 b, float width, uint32_t rgba) {
  Vec2 d = b - a;
  float len = std::sqrt(d.x * d.x + d.y * d.y);
  if (!(len > 0) || !(width > 0) || !std::isfinite(len)) return;
  Vec2 n = Vec2{-d.y, d.x} * (0.5f * width / len);
  const Vec2 c[4] = {a + n, a - n, b - n, b + n};
  quad(c, rgba);
}

void DrawList::text(const TextLayoutResult& layout, const Mat3& to_canvas, float alpha) {
  if (layout.glyphs.empty() || !(alpha > 0)) return;
  GlyphAtlas& atlas = atlas_ ? *atlas_ : default_glyph_atlas();
  for (const GlyphPlacement& g : layout.glyphs) {
    if (!(g.size > 0) || !std::isfinite(g.size)) continue;
    const GlyphInfo& info = atlas.glyph(g.cp, static_cast<int>(std::lround(g.size)));
    if (info.page < 0) continue;
    const Texture* tex = &atlas.page(info.page);
    float s = g.size / static_cast<float>(info.px);
    float x0 = g.x + static_cast<float>(info.x_off) * s;
    float y0 = g.y + static_cast<float>(info.y_off) * s;
    float x1 = x0 + static_cast<float>(info.w) * s;
    float y1 = y0 + static_cast<float>(info.h) * s;
    const Vec2 uv[4] = {{info.u0, info.v0}, {info.u1, info.v0}, {info.u1, info.v1}, {info.u0, info.v1}};
    uint32_t colour = rgba_fade(g.rgba, alpha);
    for (int strike = 0; strike < (g.bold ? 2 : 1); ++strike) {
      float dx = static_cast<float>(strike);
      const Vec2 c[4] = {transform_point(to_canvas, {x0 + dx, y0}), transform_point(to_canvas, {x1 + dx, y0}),
                         transform_point(to_canvas, {x1 + dx, y1}), transform_point(to_canvas, {x0 + dx, y1})};
      quad_tex(c, uv, tex, colour);
    }
  }
}

}  // namespace qz
