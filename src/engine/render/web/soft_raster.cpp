#include "engine/render/web/soft_raster.hpp"

#include "engine/platform/image.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qz {

namespace {

constexpr int kMaxSide = 16384;

struct Px {
  float x, y, u, v;
  float c[4];
};

// Bilinear sample, clamped to the edge; Alpha8 coverage reads as white with that alpha.
void sample(const Texture& t, float u, float v, float out[4]) {
  float fx = u * float(t.w) - 0.5f, fy = v * float(t.h) - 0.5f;
  int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
  float ax = fx - float(x0), ay = fy - float(y0);
  auto at = [&](int x, int y, float px[4]) {
    x = std::clamp(x, 0, t.w - 1);
    y = std::clamp(y, 0, t.h - 1);
    size_t i = size_t(y) * size_t(t.w) + size_t(x);
    if (t.format == PixelFormat::Alpha8) {
      px[0] = px[1] = px[2] = 1.0f;
      px[3] = float(t.rgba[i]) / 255.0f;
    } else {
      for (int k = 0; k < 4; ++k) px[k] = float(t.rgba[i * 4 + size_t(k)]) / 255.0f;
    }
  };
  float a[4], b[4], c[4], d[4];
  at(x0, y0, a);
  at(x0 + 1, y0, b);
  at(x0, y0 + 1, c);
  at(x0 + 1, y0 + 1, d);
  for (int k = 0; k < 4; ++k)
    out[k] = (a[k] * (1 - ax) + b[k] * ax) * (1 - ay) + (c[k] * (1 - ax) + d[k] * ax) * ay;
}

}  // namespace

void soft_render(const DrawList& list, int w, int h, std::vector<uint8_t>& out, float canvas_w, float canvas_h) {
  out.assign(size_t(w) * size_t(h) * 4, 0);
  for (size_t i = 3; i < out.size(); i += 4) out[i] = 255;
  if (w <= 0 || h <= 0 || canvas_w <= 0 || canvas_h <= 0) return;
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
      for (int y = y0; y < y1; ++y) {
        float py = float(y) + 0.5f;
        for (int x = x0; x < x1; ++x) {
          float px = float(x) + 0.5f;
          float wa = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
          float wb = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;
          float wc = 1.0f - wa - wb;
          if (wa < 0 || wb < 0 || wc < 0) continue;
          float col[4];
          for (int q = 0; q < 4; ++q) col[q] = a.c[q] * wa + b.c[q] * wb + c.c[q] * wc;
          if (tex) {
            float t[4];
            sample(*tex, a.u * wa + b.u * wb + c.u * wc, a.v * wa + b.v * wb + c.v * wc, t);
            for (int q = 0; q < 4; ++q) col[q] *= t[q];
          }
          float sa = std::clamp(col[3], 0.0f, 1.0f);
          if (sa <= 0) continue;
          uint8_t* d = &out[(size_t(y) * size_t(w) + size_t(x)) * 4];
          for (int q = 0; q < 3; ++q) {
            float v = std::clamp(col[q], 0.0f, 1.0f) * sa + float(d[q]) / 255.0f * (1 - sa);
            d[q] = uint8_t(std::lround(v * 255.0f));
          }
          d[3] = uint8_t(std::lround((sa + float(d[3]) / 255.0f * (1 - sa)) * 255.0f));
        }
      }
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
