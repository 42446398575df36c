#pragma once
#include <algorithm>
#include <cstdint>

#include <glm/glm.hpp>

namespace qz {

using Vec2 = glm::vec2;
using Mat3 = glm::mat3;  // affine 2D: p' = M * vec3(p, 1), translation in column 2

// The reference canvas every draw list is written in.
inline constexpr float kCanvasWidth = 1920.0f;
inline constexpr float kCanvasHeight = 1080.0f;

// Axis-aligned rectangle; (x, y) is the minimum corner.
struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  float right() const { return x + w; }
  float top() const { return y + h; }
  bool empty() const { return !(w > 0) || !(h > 0); }
  bool contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
  Rect intersect(const Rect& o) const {
    float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    float x1 = std::min(right(), o.right()), y1 = std::min(top(), o.top());
    return Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
  }
  bool operator==(const Rect&) const = default;
};

// Colours travel packed as 0xRRGGBBAA.
constexpr uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  return (uint32_t(r) << 24) | (uint32_t(g) << 16) | (uint32_t(b) << 8) | uint32_t(a);
}
constexpr uint8_t rgba_r(uint32_t c) { return uint8_t(c >> 24); }
constexpr uint8_t rgba_g(uint32_t c) { return uint8_t(c >> 16); }
constexpr uint8_t rgba_b(uint32_t c) { return uint8_t(c >> 8); }
constexpr uint8_t rgba_a(uint32_t c) { return uint8_t(c); }

// Multiplies the alpha byte by `alpha` (clamped to 0..1).
inline uint32_t rgba_fade(uint32_t c, float alpha) {
  if (!(alpha > 0.0f)) return c & 0xFFFFFF00u;
  if (alpha >= 1.0f) return c;
  auto a = static_cast<uint32_t>(static_cast<float>(rgba_a(c)) * alpha + 0.5f);
  return (c & 0xFFFFFF00u) | std::min<uint32_t>(a, 255u);
}

}  // namespace qz
