#include "engine/render/sdl/world_raster.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qz {

namespace {

struct P {
  float x, y, u, v;
  uint32_t rgba;
};

inline uint32_t mul255(uint32_t a, uint32_t b) {
  uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

// Straight alpha over an opaque picture: 0xAARRGGBB.
inline void blend(uint32_t& d, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  if (a == 0) return;
  if (a == 255) {
    d = 0xFF000000u | (r << 16) | (g << 8) | b;
    return;
  }
  uint32_t ia = 255 - a;
  uint32_t dr = (d >> 16) & 0xFF, dg = (d >> 8) & 0xFF, db = d & 0xFF;
  d = 0xFF000000u | ((mul255(r, a) + mul255(dr, ia)) << 16) | ((mul255(g, a) + mul255(dg, ia)) << 8) |
      (mul255(b, a) + mul255(db, ia));
}

struct Clip {
  int x0, y0, x1, y1;  // pixels, end exclusive
};

// An attribute's plane over the triangle: f(x, y) = f0 + dx·(x − x0) + dy·(y − y0).
struct Plane {
  float f0 = 0, dx = 0, dy = 0;
  float at(float x, float y) const { return f0 + dx * x + dy * y; }
};
Plane plane(const P& a, const P& b, const P& c, float fa, float fb, float fc, float inv_area) {
  Plane p;
  p.dx = ((fb - fa) * (c.y - a.y) - (fc - fa) * (b.y - a.y)) * inv_area;
  p.dy = ((fc - fa) * (b.x - a.x) - (fb - fa) * (c.x - a.x)) * inv_area;
  p.f0 = fa - p.dx * a.x - p.dy * a.y;
  return p;
}

void triangle(P a, P b, P c, const Texture* tex, uint32_t* px, int pitch, const Clip& clip) {
  float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
  if (!(std::fabs(area) > 1e-6f)) return;
  if (area < 0) {
    std::swap(b, c);
    area = -area;
  }
  float ymin = std::min({a.y, b.y, c.y}), ymax = std::max({a.y, b.y, c.y});
  // rows whose centres lie within the triangle's height
  int y0 = std::max(clip.y0, static_cast<int>(std::ceil(ymin - 0.5f)));
  int y1 = std::min(clip.y1, static_cast<int>(std::ceil(ymax - 0.5f)) + 1);
  if (y0 >= y1) return;
  const P* v[3] = {&a, &b, &c};
  const bool flat = a.rgba == b.rgba && a.rgba == c.rgba;
  const float inv = 1.0f / area;
  Plane pr, pg, pb, pa, pu, pv;
  if (!flat) {
    auto ch = [&](int shift) {
      return plane(a, b, c, float((a.rgba >> shift) & 0xFF), float((b.rgba >> shift) & 0xFF),
                   float((c.rgba >> shift) & 0xFF), inv);
    };
    pr = ch(24), pg = ch(16), pb = ch(8), pa = ch(0);
  }
  const bool textured = tex && tex->w > 0 && tex->h > 0 &&
                        tex->rgba.size() >= size_t(tex->w) * size_t(tex->h) * size_t(tex->bytes_per_pixel());
  if (textured) {
    pu = plane(a, b, c, a.u, b.u, c.u, inv);
    pv = plane(a, b, c, a.v, b.v, c.v, inv);
  }
  const uint32_t fr = rgba_r(a.rgba), fg = rgba_g(a.rgba), fb = rgba_b(a.rgba), fa = rgba_a(a.rgba);
  const uint32_t solid = 0xFF000000u | (fr << 16) | (fg << 8) | fb;
  for (int y = y0; y < y1; ++y) {
    const float yc = static_cast<float>(y) + 0.5f;
    float lo = -1e30f, hi = 1e30f;
    bool empty = false;
    for (int e = 0; e < 3 && !empty; ++e) {
      const P& s = *v[e];
      const P& t = *v[(e + 1) % 3];
      float dx = t.x - s.x, dy = t.y - s.y;
      if (dy == 0.0f) {
        // a top edge takes the centres on it, a bottom edge does not
        if (dx > 0 ? yc < s.y : yc >= s.y) empty = true;
        continue;
      }
      float xe = s.x + dx * (yc - s.y) / dy;
      if (dy < 0)
        lo = std::max(lo, xe);  // a left edge: centres on it are inside
      else
        hi = std::min(hi, xe);
    }
    if (empty) continue;
    int x0 = std::max(clip.x0, static_cast<int>(std::ceil(std::max(lo, -1e9f) - 0.5f)));
    int x1 = std::min(clip.x1, static_cast<int>(std::ceil(std::min(hi, 1e9f) - 0.5f)));
    if (x0 >= x1) continue;
    uint32_t* row = px + static_cast<ptrdiff_t>(y) * pitch;
    if (!textured && flat) {
      if (fa == 255) {
        std::fill(row + x0, row + x1, solid);
      } else {
        for (int x = x0; x < x1; ++x) blend(row[x], fr, fg, fb, fa);
      }
      continue;
    }
    const float xs = static_cast<float>(x0) + 0.5f;
    if (textured && flat) {
      // the usual textured triangle: one colour over the picture, coordinates stepped along
      float u = pu.at(xs, yc) * static_cast<float>(tex->w), du = pu.dx * static_cast<float>(tex->w);
      float w = pv.at(xs, yc) * static_cast<float>(tex->h), dw = pv.dx * static_cast<float>(tex->h);
      const int tw = tex->w, th = tex->h;
      const uint8_t* texels = tex->rgba.data();
      const bool white = fr == 255 && fg == 255 && fb == 255;
      for (int x = x0; x < x1; ++x, u += du, w += dw) {
        // truncation is the floor here: what lies left of or above the picture clamps to its edge
        int tx = std::clamp(static_cast<int>(u), 0, tw - 1), ty = std::clamp(static_cast<int>(w), 0, th - 1);
        size_t i = size_t(ty) * size_t(tw) + size_t(tx);
        if (tex->format == PixelFormat::Alpha8) {
          blend(row[x], fr, fg, fb, mul255(fa, texels[i]));
          continue;
        }
        const uint8_t* q = texels + i * 4;
        if (white)
          blend(row[x], q[0], q[1], q[2], fa == 255 ? q[3] : mul255(fa, q[3]));
        else
          blend(row[x], mul255(fr, q[0]), mul255(fg, q[1]), mul255(fb, q[2]), mul255(fa, q[3]));
      }
      continue;
    }
    for (int x = x0; x < x1; ++x) {
      const float xc = static_cast<float>(x) + 0.5f;
      uint32_t r = fr, g = fg, b = fb, al = fa;
      if (!flat) {
        auto q = [](float f) { return static_cast<uint32_t>(std::clamp(f + 0.5f, 0.0f, 255.0f)); };
        r = q(pr.at(xc, yc)), g = q(pg.at(xc, yc)), b = q(pb.at(xc, yc)), al = q(pa.at(xc, yc));
      }
      if (textured) {
        int tx = std::clamp(static_cast<int>(pu.at(xc, yc) * static_cast<float>(tex->w)), 0, tex->w - 1);
        int ty = std::clamp(static_cast<int>(pv.at(xc, yc) * static_cast<float>(tex->h)), 0, tex->h - 1);
        size_t i = size_t(ty) * size_t(tex->w) + size_t(tx);
        if (tex->format == PixelFormat::Alpha8) {
          al = mul255(al, tex->rgba[i]);
        } else {
          const uint8_t* t = &tex->rgba[i * 4];
          r = mul255(r, t[0]), g = mul255(g, t[1]), b = mul255(b, t[2]), al = mul255(al, t[3]);
        }
      }
      blend(row[x], r, g, b, al);
    }
  }
}

}  // namespace

WorldRaster::WorldRaster(int threads) {
  if (threads <= 0) threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  for (int i = 1; i < threads; ++i) workers_.emplace_back([this, i] { worker(i); });
}

WorldRaster::~WorldRaster() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  start_.notify_all();
  for (auto& t : workers_) t.join();
}

void WorldRaster::worker(int index) {
  uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      start_.wait(lock, [&] { return quit_ || generation_ != seen; });
      if (quit_) return;
      seen = generation_;
    }
    int n = bands(), h = target_.h;
    band(h * index / n, h * (index + 1) / n);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --pending_;
    }
    done_.notify_one();
  }
}

void WorldRaster::run_bands() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++generation_;
    pending_ = static_cast<int>(workers_.size());
  }
  start_.notify_all();
  band(0, target_.h / bands());
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return pending_ == 0; });
}

void WorldRaster::band(int y0, int y1) {
  const Target& t = target_;
  const DrawList& list = *list_;
  const Vec2 canvas = list.canvas();
  // the canvas's pixels, as the SDL backend rounds them
  const Clip whole{static_cast<int>(std::lround(t.x)), static_cast<int>(std::lround(t.y)),
                   static_cast<int>(std::lround(t.x)) + static_cast<int>(std::lround(canvas.x * t.scale)),
                   static_cast<int>(std::lround(t.y)) + static_cast<int>(std::lround(canvas.y * t.scale))};
  const int ox0 = 0, ox1 = t.w;
  for (int y = y0; y < y1; ++y) {
    uint32_t* row = t.pixels + static_cast<ptrdiff_t>(y) * t.pitch;
    if (y < whole.y0 || y >= whole.y1) {
      std::fill(row + ox0, row + ox1, 0xFF000000u);
      continue;
    }
    std::fill(row + ox0, row + std::clamp(whole.x0, ox0, ox1), 0xFF000000u);
    std::fill(row + std::clamp(whole.x1, ox0, ox1), row + ox1, 0xFF000000u);
  }
  Clip band{std::max(ox0, whole.x0), std::max(y0, whole.y0), std::min(ox1, whole.x1), std::min(y1, whole.y1)};
  if (band.x0 >= band.x1 || band.y0 >= band.y1) return;
  auto to_px = [&](const Vertex& v) {
    return P{t.x + v.x * t.scale, t.y + (canvas.y - v.y) * t.scale, v.u, v.v, v.rgba};
  };
  const auto& verts = list.vertices();
  const auto& idx = list.indices();
  for (const DrawCmd& cmd : list.commands()) {
    if (cmd.first_index >= end_) break;
    uint32_t last = std::min(cmd.first_index + cmd.index_count, end_);
    Clip c = band;
    if (cmd.has_clip) {
      int cx0 = static_cast<int>(std::floor(t.x + cmd.clip.x * t.scale));
      int cx1 = static_cast<int>(std::ceil(t.x + cmd.clip.right() * t.scale));
      int cy0 = static_cast<int>(std::floor(t.y + (canvas.y - cmd.clip.top()) * t.scale));
      int cy1 = static_cast<int>(std::ceil(t.y + (canvas.y - cmd.clip.y) * t.scale));
      c = Clip{std::max(c.x0, cx0), std::max(c.y0, cy0), std::min(c.x1, cx1), std::min(c.y1, cy1)};
      if (c.x0 >= c.x1 || c.y0 >= c.y1) continue;
    }
    for (uint32_t i = cmd.first_index; i + 2 < last; i += 3) {
      uint32_t ia = idx[i], ib = idx[i + 1], ic = idx[i + 2];
      if (ia >= verts.size() || ib >= verts.size() || ic >= verts.size()) continue;
      triangle(to_px(verts[ia]), to_px(verts[ib]), to_px(verts[ic]), cmd.texture, t.pixels, t.pitch, c);
    }
  }
}

void WorldRaster::draw(const DrawList& list, uint32_t end, const Target& t) {
  end = std::min<uint32_t>(end, static_cast<uint32_t>(list.indices().size()));
  list_ = &list;
  end_ = end;
  target_ = t;
  if (t.w > 0 && t.h > 0 && t.pixels) run_bands();
  list_ = nullptr;
  // kept to tell the next frame whether it needs drawing again
  last_indices_.assign(list.indices().begin(), list.indices().begin() + end);
  uint32_t used = 0;
  for (uint32_t i : last_indices_) used = std::max(used, i + 1);
  used = std::min<uint32_t>(used, static_cast<uint32_t>(list.vertices().size()));
  last_vertices_.assign(list.vertices().begin(), list.vertices().begin() + used);
  last_commands_.clear();
  for (const DrawCmd& c : list.commands()) {
    if (c.first_index >= end) break;
    DrawCmd k = c;
    k.index_count = std::min(c.first_index + c.index_count, end) - c.first_index;
    last_commands_.push_back(k);
  }
  last_target_ = t;
  last_canvas_ = list.canvas();
  drawn_ = true;
}

bool WorldRaster::same_as_last(const DrawList& list, uint32_t end, const Target& t) const {
  end = std::min<uint32_t>(end, static_cast<uint32_t>(list.indices().size()));
  if (!drawn_ || end != last_indices_.size() || t.w != last_target_.w || t.h != last_target_.h ||
      t.scale != last_target_.scale || t.x != last_target_.x || t.y != last_target_.y || list.canvas() != last_canvas_)
    return false;
  if (std::memcmp(list.indices().data(), last_indices_.data(), end * sizeof(uint32_t)) != 0) return false;
  if (list.vertices().size() < last_vertices_.size() ||
      std::memcmp(list.vertices().data(), last_vertices_.data(), last_vertices_.size() * sizeof(Vertex)) != 0)
    return false;
  size_t k = 0;
  for (const DrawCmd& c : list.commands()) {
    if (c.first_index >= end) break;
    if (k >= last_commands_.size()) return false;
    const DrawCmd& o = last_commands_[k++];
    uint32_t count = std::min(c.first_index + c.index_count, end) - c.first_index;
    if (c.texture != o.texture || c.texture_version != o.texture_version || c.first_index != o.first_index ||
        count != o.index_count || c.has_clip != o.has_clip || (c.has_clip && !(c.clip == o.clip)))
      return false;
  }
  return k == last_commands_.size();
}

}  // namespace qz
