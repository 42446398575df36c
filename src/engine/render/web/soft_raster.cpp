#include "engine/render/web/soft_raster.hpp"

#include "engine/platform/image.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qz {

namespace {

constexpr int kMaxSide = 16384;

struct Px {
  float x, y, u, v;
  float c[4];
};

inline uint8_t to_byte(float v) { return uint8_t(v * 255.0f + 0.5f); }

// Bilinear sample, clamped to the edge; Alpha8 coverage reads as white with that alpha. The
// textured pixels (glyphs most of all) are most of a frame's work.
inline void sample_fast(const Texture& t, float u, float v, float out[4]) {
  float fx = u * float(t.w) - 0.5f, fy = v * float(t.h) - 0.5f;
  float flx = std::floor(fx), fly = std::floor(fy);
  int x0 = int(flx), y0 = int(fly);
  float ax = fx - flx, ay = fy - fly;
  int xa = std::clamp(x0, 0, t.w - 1), xb = std::clamp(x0 + 1, 0, t.w - 1);
  int ya = std::clamp(y0, 0, t.h - 1), yb = std::clamp(y0 + 1, 0, t.h - 1);
  const uint8_t* px = t.rgba.data();
  size_t w = size_t(t.w);
  float k00 = (1 - ax) * (1 - ay), k10 = ax * (1 - ay), k01 = (1 - ax) * ay, k11 = ax * ay;
  if (t.format == PixelFormat::Alpha8) {
    out[0] = out[1] = out[2] = 1.0f;
    out[3] = (float(px[size_t(ya) * w + size_t(xa)]) * k00 + float(px[size_t(ya) * w + size_t(xb)]) * k10 +
              float(px[size_t(yb) * w + size_t(xa)]) * k01 + float(px[size_t(yb) * w + size_t(xb)]) * k11) *
             (1.0f / 255.0f);
    return;
  }
  const uint8_t* p00 = px + (size_t(ya) * w + size_t(xa)) * 4;
  const uint8_t* p10 = px + (size_t(ya) * w + size_t(xb)) * 4;
  const uint8_t* p01 = px + (size_t(yb) * w + size_t(xa)) * 4;
  const uint8_t* p11 = px + (size_t(yb) * w + size_t(xb)) * 4;
  for (int k = 0; k < 4; ++k)
    out[k] = (float(p00[k]) * k00 + float(p10[k]) * k10 + float(p01[k]) * k01 + float(p11[k]) * k11) * (1.0f / 255.0f);
}

// One triangle into the picture. Each row runs only over the span its edges leave; the pixels two
// or more from both crossings are inside whatever the rounding, and only the few at the ends take
// the exact test. A triangle of one colour without a texture blends a constant (a table per
// channel); the others interpolate their colour and texture coordinates along the row.
void fill_triangle(const Px& a, const Px& b, const Px& c, float area, const Texture* tex, int x0, int x1, int y0,
                   int y1, int w, uint8_t* out) {
  bool one_colour = true;
  for (int q = 0; q < 4 && one_colour; ++q) one_colour = a.c[q] == b.c[q] && a.c[q] == c.c[q];
  bool flat = one_colour && !tex;
  float fa = 0, fc[3] = {0, 0, 0};
  uint8_t solid[3] = {0, 0, 0};
  uint8_t lut[3][256];
  if (flat) {
    fa = std::clamp(a.c[3], 0.0f, 1.0f);
    if (fa <= 0) return;
    for (int q = 0; q < 3; ++q) {
      fc[q] = std::clamp(a.c[q], 0.0f, 1.0f) * fa;
      solid[q] = to_byte(std::clamp(a.c[q], 0.0f, 1.0f));
    }
    if (fa < 1.0f)
      for (int q = 0; q < 3; ++q)
        for (int i = 0; i < 256; ++i) lut[q][i] = to_byte(fc[q] + float(i) * (1.0f / 255.0f) * (1 - fa));
  }
  // the picture's alpha starts at 1 and blending keeps it there
  auto put_flat = [&](uint8_t* d) {
    if (fa >= 1.0f) {
      d[0] = solid[0];
      d[1] = solid[1];
      d[2] = solid[2];
    } else {
      d[0] = lut[0][d[0]];
      d[1] = lut[1][d[1]];
      d[2] = lut[2][d[2]];
    }
    d[3] = 255;
  };
  // the weights along a row: wa = wa0 + dwa * px, wb likewise
  float dwa = (b.y - c.y) / area, dwb = (c.y - a.y) / area;
  auto put = [&](uint8_t* d, float wa, float wb) {
    float wc = 1.0f - wa - wb;
    float col[4];
    if (one_colour) {
      for (int q = 0; q < 4; ++q) col[q] = a.c[q];
    } else {
      for (int q = 0; q < 4; ++q) col[q] = a.c[q] * wa + b.c[q] * wb + c.c[q] * wc;
    }
    if (tex) {
      float t[4];
      sample_fast(*tex, a.u * wa + b.u * wb + c.u * wc, a.v * wa + b.v * wb + c.v * wc, t);
      for (int q = 0; q < 4; ++q) col[q] *= t[q];
    }
    float sa = std::clamp(col[3], 0.0f, 1.0f);
    if (sa <= 0) return;
    for (int q = 0; q < 3; ++q)
      d[q] = to_byte(std::clamp(col[q], 0.0f, 1.0f) * sa + float(d[q]) * (1.0f / 255.0f) * (1 - sa));
    d[3] = 255;
  };
  const Px* v[3] = {&a, &b, &c};
  for (int y = y0; y < y1; ++y) {
    float py = float(y) + 0.5f;
    // where each edge's side changes sign on this row: the span lies between
    float lo = float(x0), hi = float(x1);
    bool bounded_lo = false, bounded_hi = false;
    for (int e = 0; e < 3; ++e) {
      const Px& p = *v[e];
      const Px& q = *v[(e + 1) % 3];
      float dy = q.y - p.y;
      if (std::fabs(dy) < 1e-4f) continue;  // a level edge: the per-pixel test decides
      float t = (py - p.y) / dy;
      if (t < -0.001f || t > 1.001f) continue;
      float ex = p.x + (q.x - p.x) * t;
      // which side of the crossing is inside follows from the winding
      if ((dy > 0) == (area > 0)) {
        hi = std::min(hi, ex);
        bounded_hi = true;
      } else {
        lo = std::max(lo, ex);
        bounded_lo = true;
      }
    }
    if (hi < lo - 2.0f) continue;
    int xs = std::max(x0, int(std::floor(lo)) - 1), xe = std::min(x1, int(std::ceil(hi)) + 1);
    int in0 = xe, in1 = xe;
    if (bounded_lo && bounded_hi) {
      in0 = std::max(xs, int(std::ceil(lo)) + 2);
      in1 = std::min(xe, int(std::floor(hi)) - 2);
      if (in1 <= in0) in0 = in1 = xe;
    }
    float ky0 = c.y - py, ky1 = b.y - py, ky2 = a.y - py;
    float wa0 = (b.x * ky0 - ky1 * c.x) / area, wb0 = (c.x * ky2 - ky0 * a.x) / area;
    uint8_t* row = out + size_t(y) * size_t(w) * 4;
    for (int x = xs; x < xe; ++x) {
      uint8_t* d = row + size_t(x) * 4;
      if (x == in0) {
        // the inside run
        uint8_t* end = row + size_t(in1) * 4;
        if (flat) {
          for (; d < end; d += 4) put_flat(d);
        } else {
          for (int xi = in0; xi < in1; ++xi, d += 4) {
            float px = float(xi) + 0.5f;
            put(d, wa0 + dwa * px, wb0 + dwb * px);
          }
        }
        x = in1 - 1;
        continue;
      }
      float px = float(x) + 0.5f;
      float wa = ((b.x - px) * ky0 - ky1 * (c.x - px)) / area;
      float wb = ((c.x - px) * ky2 - ky0 * (a.x - px)) / area;
      float wc = 1.0f - wa - wb;
      if (wa < 0 || wb < 0 || wc < 0) continue;
      if (flat)
        put_flat(d);
      else
        put(d, wa, wb);
    }
  }
}

}  // namespace

void soft_render(const DrawList& list, int w, int h, std::vector<uint8_t>& out, float canvas_w, float canvas_h) {
  out.resize(size_t(std::max(w, 0)) * size_t(std::max(h, 0)) * 4);
  soft_render(list, w, h, out.data(), canvas_w, canvas_h);
}

void soft_render(const DrawList& list, int w, int h, uint8_t* out, float canvas_w, float canvas_h) {
  if (w <= 0 || h <= 0) return;
  // opaque black: the first row a word at a time, the others copies of it
  static constexpr uint8_t kBlack[4] = {0, 0, 0, 255};
  size_t row = size_t(w) * 4;
  for (size_t i = 0; i < row; i += 4) std::memcpy(out + i, kBlack, 4);
  for (int y = 1; y < h; ++y) std::memcpy(out + size_t(y) * row, out, row);
  if (canvas_w <= 0 || canvas_h <= 0) return;
  float scale = std::min(float(w) / canvas_w, float(h) / canvas_h);
  float ox = (float(w) - canvas_w * scale) * 0.5f, oy = (float(h) - canvas_h * scale) * 0.5f;
  // canvas (y up) to picture pixels (y down)
  auto to_px = [&](const Vertex& v) {
    Px p{ox + v.x * scale, oy + (canvas_h - v.y) * scale, v.u, v.v, {}};
    p.c[0] = float(rgba_r(v.rgba)) / 255.0f;
    p.c[1] = float(rgba_g(v.rgba)) / 255.0f;
    p.c[2] = float(rgba_b(v.rgba)) / 255.0f;
    p.c[3] = float(rgba_a(v.rgba)) / 255.0f;
    return p;
  };
  int canvas_x0 = int(std::lround(ox)), canvas_y0 = int(std::lround(oy));
  int canvas_x1 = int(std::lround(ox + canvas_w * scale)), canvas_y1 = int(std::lround(oy + canvas_h * scale));
  const auto& verts = list.vertices();
  const auto& idx = list.indices();
  for (const DrawCmd& cmd : list.commands()) {
    if (cmd.index_count == 0 || size_t(cmd.first_index) + cmd.index_count > idx.size()) continue;
    int cx0 = std::max(canvas_x0, 0), cy0 = std::max(canvas_y0, 0);
    int cx1 = std::min(canvas_x1, w), cy1 = std::min(canvas_y1, h);
    if (cmd.has_clip) {
      cx0 = std::max(cx0, int(std::floor(ox + cmd.clip.x * scale)));
      cx1 = std::min(cx1, int(std::ceil(ox + cmd.clip.right() * scale)));
      cy0 = std::max(cy0, int(std::floor(oy + (canvas_h - cmd.clip.top()) * scale)));
      cy1 = std::min(cy1, int(std::ceil(oy + (canvas_h - cmd.clip.y) * scale)));
    }
    if (cx1 <= cx0 || cy1 <= cy0) continue;
    const Texture* tex = cmd.texture;
    if (tex && (tex->w <= 0 || tex->h <= 0 ||
                tex->rgba.size() < size_t(tex->w) * size_t(tex->h) * size_t(tex->bytes_per_pixel())))
      continue;
    for (uint32_t k = cmd.first_index; k + 2 < cmd.first_index + cmd.index_count; k += 3) {
      if (idx[k] >= verts.size() || idx[k + 1] >= verts.size() || idx[k + 2] >= verts.size()) continue;
      Px a = to_px(verts[idx[k]]), b = to_px(verts[idx[k + 1]]), c = to_px(verts[idx[k + 2]]);
      float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
      if (!(std::fabs(area) > 1e-12f)) continue;
      int x0 = std::max(cx0, int(std::floor(std::min({a.x, b.x, c.x}))));
      int x1 = std::min(cx1, int(std::ceil(std::max({a.x, b.x, c.x}))));
      int y0 = std::max(cy0, int(std::floor(std::min({a.y, b.y, c.y}))));
      int y1 = std::min(cy1, int(std::ceil(std::max({a.y, b.y, c.y}))));
      if (x1 <= x0 || y1 <= y0) continue;
      fill_triangle(a, b, c, area, tex, x0, x1, y0, y1, w, out);
    }
  }
}

bool soft_render_to_png(const DrawList& list, int w, int h, const std::string& path, std::string* why,
                        float canvas_w, float canvas_h) {
  auto fail = [&](std::string msg) {
    if (why)
      *why = std::move(msg);
    else
      std::fprintf(stderr, "shot: %s\n", msg.c_str());
    return false;
  };
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide)
    return fail("unusable picture size " + std::to_string(w) + "x" + std::to_string(h));
  if (path.empty()) return fail("no file name");
  std::vector<uint8_t> px;
  soft_render(list, w, h, px, canvas_w, canvas_h);
  // written and closed as the native face writes it, so a full disk or a folder there is a failure
  std::string reason;
  if (!write_png_rgba(path, px.data(), w, h, w * 4, &reason)) return fail(reason);
  return true;
}

}  // namespace qz
