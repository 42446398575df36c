#include "engine/render/sdl/world_raster.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qz {

namespace {

struct P {
  float x, y, u, v;
  uint32_t rgba;
};

// SDL's blenders divide by 255 rounding down (exact for products of two bytes).
inline uint32_t mul255(uint32_t a, uint32_t b) { return (a * b * 0x8081u) >> 23; }

// Straight alpha over an opaque picture (0xAARRGGBB) as SDL's fills and modulated copies blend:
// the source premultiplied, the picture scaled by what is left.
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

// The same as SDL's copies of a picture with its own alpha and nothing modulated blend it (and
// its blended colour triangles, which it draws as such a picture): d + (s − d)·a / 256.
inline void blend_lerp(uint32_t& d, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  if (a == 0) return;
  if (a == 255) {
    d = 0xFF000000u | (r << 16) | (g << 8) | b;
    return;
  }
  auto ch = [a](uint32_t dc, uint32_t sc) {
    return static_cast<uint32_t>(static_cast<int>(dc) +
                                 ((static_cast<int>(sc) - static_cast<int>(dc)) * static_cast<int>(a) >> 8));
  };
  d = 0xFF000000u | (ch((d >> 16) & 0xFF, r) << 16) | (ch((d >> 8) & 0xFF, g) << 8) | ch(d & 0xFF, b);
}

// A run of one opaque value (what a plain loop compiles to is a store a pixel).
inline void fill_span(uint32_t* p, int n, uint32_t v) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i q = _mm_set1_epi32(static_cast<int>(v));
  for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), q);
#endif
  for (; i < n; ++i) p[i] = v;
}

struct Clip {
  int x0, y0, x1, y1;  // pixels, end exclusive
};

// Nearest, halves away from zero, as llround, without its call (a few a row of every triangle).
inline int64_t round_i64(double v) {
  return v >= 0 ? static_cast<int64_t>(v + 0.5) : -static_cast<int64_t>(0.5 - v);
}

// The ceiling of a value well inside int's range, without the library's care for the rest.
inline int ceil_int(float v) {
  const int i = static_cast<int>(v);
  return i + (static_cast<float>(i) < v);
}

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
  // rows whose centres lie within the triangle's height: a centre level with its lowest point is
  // never inside (a bottom edge, or two edges meeting in one point, takes none)
  const float ymin = std::min({a.y, b.y, c.y}), ymax = std::max({a.y, b.y, c.y});
  const int y0 = std::max(clip.y0, ceil_int(std::clamp(ymin, -1e9f, 1e9f) - 0.5f));
  const int y1 = std::min(clip.y1, ceil_int(std::clamp(ymax, -1e9f, 1e9f) - 0.5f));
  if (y0 >= y1) return;
  const float xmin = std::min({a.x, b.x, c.x}), xmax = std::max({a.x, b.x, c.x});
  if (!(xmax > static_cast<float>(clip.x0) - 1.0f && xmin < static_cast<float>(clip.x1) + 1.0f)) return;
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
  // The edges, set up once: a row asks each where it crosses (a product, no division). Wound
  // this way an edge going up bounds the row on the left (centres on it inside), one going down
  // on the right; a level edge lies at the top or the bottom and the rows above already say it.
  // Each side has one or two edges (one taken twice), so a row is two maxima, no branches.
  struct Edge {
    float sx, sy, slope;
    float at(float yc) const { return sx + slope * (yc - sy); }
  } left[2], right[2];
  int nl = 0, nr = 0;
  for (int e = 0; e < 3; ++e) {
    const P& s = *v[e];
    const P& t = *v[(e + 1) % 3];
    const float dx = t.x - s.x, dy = t.y - s.y;
    if (dy == 0.0f) continue;
    (dy < 0 ? left[nl++] : right[nr++]) = Edge{s.x, s.y, dx / dy};
  }
  if (nl == 0 || nr == 0) return;
  if (nl == 1) left[1] = left[0];
  if (nr == 1) right[1] = right[0];
  for (int y = y0; y < y1; ++y) {
    const float yc = static_cast<float>(y) + 0.5f;
    // the constant first: a NaN from a nearly level edge leaves the bound as it was
    const float lo = std::min(1e9f, std::max(std::max(-1e9f, left[0].at(yc)), left[1].at(yc)));
    const float hi = std::max(-1e9f, std::min(std::min(1e9f, right[0].at(yc)), right[1].at(yc)));
    int x0 = std::max(clip.x0, ceil_int(lo - 0.5f));
    int x1 = std::min(clip.x1, ceil_int(hi - 0.5f));
    if (x0 >= x1) continue;
    uint32_t* row = px + static_cast<ptrdiff_t>(y) * pitch;
    if (!textured && flat) {
      if (fa == 255) {
        fill_span(row + x0, x1 - x0, solid);
      } else {
        for (int x = x0; x < x1; ++x) blend_lerp(row[x], fr, fg, fb, fa);
      }
      continue;
    }
    if (textured && flat) {
      // the usual textured triangle: one colour over the picture, texel coordinates in 16.16
      // stepped along from the row's start at x = 0, so that a pixel samples the same texel
      // however the row is cut
      const double sx = static_cast<double>(tex->w) * 65536.0, sy = static_cast<double>(tex->h) * 65536.0;
      const int64_t du = round_i64(pu.dx * sx), dw = round_i64(pv.dx * sy);
      int64_t u = round_i64(static_cast<double>(pu.at(0.5f, yc)) * sx) + du * x0;
      int64_t w = round_i64(static_cast<double>(pv.at(0.5f, yc)) * sy) + dw * x0;
      const int64_t tw = tex->w, th = tex->h;
      const uint8_t* texels = tex->rgba.data();
      const bool alpha8 = tex->format == PixelFormat::Alpha8;
      auto texel_at = [&](int64_t su, int64_t sv) {
        // what lies left of or above the picture clamps to its edge
        const int64_t tx = std::clamp<int64_t>(su >> 16, 0, tw - 1),
                      ty = std::clamp<int64_t>(sv >> 16, 0, th - 1);
        return size_t(ty * tw + tx);
      };
      // one pixel: the colour times the texel (255 × c / 255 is c: white tints nothing), blended
      auto one = [&](uint32_t& d, size_t i) {
        if (alpha8) return blend(d, fr, fg, fb, mul255(fa, texels[i]));
        const uint8_t* q = texels + i * 4;
        blend(d, mul255(fr, q[0]), mul255(fg, q[1]), mul255(fb, q[2]), mul255(fa, q[3]));
      };
      int x = x0;
#if defined(__SSE2__)
      if (!alpha8) {
        // four pixels at a time: the same products rounded down in 16-bit lanes; where all four
        // come out opaque they are stored at once, else each is blended as above
        const __m128i zero = _mm_setzero_si128(), one16 = _mm_set1_epi16(1);
        const __m128i tint = _mm_setr_epi16(short(fr), short(fg), short(fb), short(fa), short(fr), short(fg),
                                            short(fb), short(fa));
        const __m128i low24 = _mm_set1_epi32(0x00FFFFFF), ones = _mm_set1_epi32(-1);
        auto times = [&](__m128i c) {
          __m128i t = _mm_mullo_epi16(c, tint);
          t = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, one16), _mm_srli_epi16(t, 8)), 8);
          // R, G, B, A to B, G, R, A: the window's 0xAARRGGBB in memory
          t = _mm_shufflelo_epi16(t, _MM_SHUFFLE(3, 0, 1, 2));
          return _mm_shufflehi_epi16(t, _MM_SHUFFLE(3, 0, 1, 2));
        };
        // The row's texel coordinates are a line: when both its ends (the lanes past the end
        // included) lie inside the picture, no pixel of it needs the clamp.
        const int groups = (x1 - x + 3) / 4;
        const int64_t ue = u + du * (groups * 4 - 1), we = w + dw * (groups * 4 - 1);
        const bool inside = std::min(u, ue) >= 0 && (std::max(u, ue) >> 16) < tw && std::min(w, we) >= 0 &&
                            (std::max(w, we) >> 16) < th;
        const int64_t du4 = du * 4, dw4 = dw * 4;
        auto groups_of = [&](auto texel_of) {
          size_t i[4];
          // four pixels' texels, gathered in registers (four narrow stores read back as one
          // wide load stall the pipe), tinted and packed
          auto four = [&]() {
            __m128i q[4];
            for (int k = 0; k < 4; ++k) {
              i[k] = texel_of(u + du * k, w + dw * k);
              int32_t t;
              std::memcpy(&t, texels + i[k] * 4, 4);
              q[k] = _mm_cvtsi32_si128(t);
            }
            const __m128i c =
                _mm_unpacklo_epi64(_mm_unpacklo_epi32(q[0], q[1]), _mm_unpacklo_epi32(q[2], q[3]));
            return _mm_packus_epi16(times(_mm_unpacklo_epi8(c, zero)), times(_mm_unpackhi_epi8(c, zero)));
          };
          auto opaque = [&](__m128i px4) {
            return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(px4, low24), ones));
          };
          for (; x + 4 <= x1; x += 4, u += du4, w += dw4) {
            const __m128i px4 = four();
            if (opaque(px4) == 0xFFFF)
              _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), px4);
            else
              for (int k = 0; k < 4; ++k) one(row[x + k], i[k]);
          }
          // the row's last one to three, the lanes past its end left unstored
          const int n = x1 - x;
          if (n <= 0) return;
          const __m128i px4 = four();
          const int lanes = (1 << (n * 4)) - 1;
          if ((opaque(px4) & lanes) == lanes) {
            // stored from the register, not through memory
            if (n >= 2) _mm_storel_epi64(reinterpret_cast<__m128i*>(row + x), px4);
            if (n != 2) {
              const uint32_t last =
                  static_cast<uint32_t>(_mm_cvtsi128_si32(n == 3 ? _mm_srli_si128(px4, 8) : px4));
              std::memcpy(row + x + n - 1, &last, 4);
            }
          } else {
            for (int k = 0; k < n; ++k) one(row[x + k], i[k]);
          }
          x = x1;
        };
        if (inside)
          groups_of([&](int64_t su, int64_t sv) { return size_t((sv >> 16) * tw + (su >> 16)); });
        else
          groups_of(texel_at);
      }
#endif
      for (; x < x1; ++x, u += du, w += dw) one(row[x], texel_at(u, w));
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
      if (textured)
        blend(row[x], r, g, b, al);
      else
        blend_lerp(row[x], r, g, b, al);
    }
  }
}

// An upright rectangle as DrawList writes a quad (indices b, b+1, b+2, b, b+2, b+3), one colour,
// its picture upright and not mirrored: SDL's backend draws these as fills and rectangle copies.
struct Upright {
  float x0, y0, x1, y1;  // pixels
  float u0, v0, u1, v1;
  uint32_t rgba;
};
bool upright(const P* q, Upright& r) {
  r = Upright{q[0].x, q[0].y, q[0].x, q[0].y, q[0].u, q[0].v, q[0].u, q[0].v, q[0].rgba};
  for (int i = 1; i < 4; ++i) {
    if (q[i].rgba != q[0].rgba) return false;
    r.x0 = std::min(r.x0, q[i].x), r.x1 = std::max(r.x1, q[i].x);
    r.y0 = std::min(r.y0, q[i].y), r.y1 = std::max(r.y1, q[i].y);
    r.u0 = std::min(r.u0, q[i].u), r.u1 = std::max(r.u1, q[i].u);
    r.v0 = std::min(r.v0, q[i].v), r.v1 = std::max(r.v1, q[i].v);
  }
  for (int i = 0; i < 4; ++i) {
    bool left = q[i].x == r.x0, top = q[i].y == r.y0;
    if ((!left && q[i].x != r.x1) || (!top && q[i].y != r.y1)) return false;  // not a corner: turned
    if ((left ? q[i].u != r.u0 : q[i].u != r.u1) || (top ? q[i].v != r.v0 : q[i].v != r.v1)) return false;
  }
  return r.x1 - r.x0 > 0 && r.y1 - r.y0 > 0;
}

// An upright rectangle of one colour without a picture, its pixels (centres inside) within a clip:
// filled when opaque, else blended as SDL's fills blend (premultiplied, rounded down).
constexpr int kPlateRun = 8;
struct Plate {
  int x0, y0, x1, y1;
  uint32_t cr, cg, cb, ca;
  bool small;  // blended a pixel at a time
};
Plate plate_of(const Upright& r, const Clip& clip) {
  auto edge = [](float v) { return ceil_int(std::clamp(v, -1e9f, 1e9f) - 0.5f); };
  const int px0 = edge(r.x0), px1 = edge(r.x1), py0 = edge(r.y0), py1 = edge(r.y1);
  Plate p{std::max(px0, clip.x0), std::max(py0, clip.y0), std::min(px1, clip.x1), std::min(py1, clip.y1),
          rgba_r(r.rgba), rgba_g(r.rgba), rgba_b(r.rgba), rgba_a(r.rgba), false};
  if (px1 <= px0 || py1 <= py0 || p.x0 >= p.x1 || p.y0 >= p.y1 || p.ca == 0) p.y1 = p.y0;  // draws nothing
  p.small = long(p.x1 - p.x0) * long(p.y1 - p.y0) < 2048;
  return p;
}
// One row of a plate (a row its rows hold).
inline void plate_row(uint32_t* row, const Plate& p) {
  const uint32_t cr = p.cr, cg = p.cg, cb = p.cb, ca = p.ca;
  if (ca == 255) {
    fill_span(row + p.x0, p.x1 - p.x0, 0xFF000000u | (cr << 16) | (cg << 8) | cb);
    return;
  }
  int x = p.x0;
#if defined(__SSE2__)
  if (!p.small) {
    // a large translucent plate (a backdrop), four pixels at a time: the same sums in 16-bit
    // lanes, t / 255 rounded down as (t + 1 + (t >> 8)) >> 8
    const uint32_t sr = mul255(cr, ca), sg = mul255(cg, ca), sb = mul255(cb, ca), ia = 255 - ca;
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
    const __m128i k = _mm_set1_epi16(static_cast<short>(ia));
    const __m128i src = _mm_setr_epi16(short(sb), short(sg), short(sr), 0, short(sb), short(sg), short(sr), 0);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    auto lanes = [&](__m128i d) {
      __m128i t = _mm_mullo_epi16(d, k);
      t = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, one), _mm_srli_epi16(t, 8)), 8);
      return _mm_add_epi16(t, src);
    };
    for (; x + 4 <= p.x1; x += 4) {
      __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
      __m128i lo = lanes(_mm_unpacklo_epi8(d, zero)), hi = lanes(_mm_unpackhi_epi8(d, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
    }
  }
#endif
  for (; x < p.x1; ++x) blend(row[x], cr, cg, cb, ca);
}

// What plates drawn one after another make of each level of a channel, when that is few values:
// each blend is monotonic in what lies under, so the result is the lowest value plus how many
// thresholds the level reaches (a dimmed backdrop under a dialog's two plates leaves a level or
// two). ok is false when the run leaves more than kMaxSteps values in a channel.
constexpr int kMaxSteps = 3;
struct Steps {
  bool ok = false;
  uint32_t lo[3] = {0, 0, 0};         // R, G, B
  int th[kMaxSteps][3] = {};          // the level from which a channel gets one more; 256: never
};
Steps steps_of(const Plate* run, uint32_t mask, int count) {
  Steps st;
  for (int ch = 0; ch < 3; ++ch) {
    auto f = [&](uint32_t v) {
      for (int p = 0; p < count; ++p) {
        if (!(mask >> p & 1)) continue;
        const uint32_t c = ch == 0 ? run[p].cr : ch == 1 ? run[p].cg : run[p].cb, a = run[p].ca;
        v = a == 255 ? c : mul255(c, a) + mul255(v, 255 - a);  // as blend() and the plates' lanes
      }
      return v;
    };
    const uint32_t lo = f(0), hi = f(255);
    if (hi - lo > uint32_t(kMaxSteps)) return st;
    st.lo[ch] = lo;
    for (int j = 0; j < kMaxSteps; ++j) {
      // the first level that reaches lo + j + 1 (256 when none does), by halves: f only rises
      int first = 0, past = 256;
      while (first < past) {
        const int mid = (first + past) / 2;
        if (f(uint32_t(mid)) >= lo + uint32_t(j) + 1)
          past = mid;
        else
          first = mid + 1;
      }
      st.th[j][ch] = first;
    }
  }
  st.ok = true;
  return st;
}
// Pixels [a, b) of a row through such a run.
void steps_span(uint32_t* row, int a, int b, const Steps& st) {
  int x = a;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i lo = _mm_setr_epi16(short(st.lo[2]), short(st.lo[1]), short(st.lo[0]), 0, short(st.lo[2]),
                                    short(st.lo[1]), short(st.lo[0]), 0);
  __m128i th[kMaxSteps];
  for (int j = 0; j < kMaxSteps; ++j)  // d > th − 1 is d ≥ th; the alpha lane never counts
    th[j] = _mm_setr_epi16(short(st.th[j][2] - 1), short(st.th[j][1] - 1), short(st.th[j][0] - 1), 32767,
                           short(st.th[j][2] - 1), short(st.th[j][1] - 1), short(st.th[j][0] - 1), 32767);
  auto lanes = [&](__m128i d) {
    __m128i v = lo;
    for (int j = 0; j < kMaxSteps; ++j) v = _mm_sub_epi16(v, _mm_cmpgt_epi16(d, th[j]));
    return v;
  };
  for (; x + 4 <= b; x += 4) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    const __m128i v = _mm_packus_epi16(lanes(_mm_unpacklo_epi8(d, zero)), lanes(_mm_unpackhi_epi8(d, zero)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_or_si128(v, opaque));
  }
#endif
  for (; x < b; ++x) {
    const uint32_t d = row[x], in[3] = {(d >> 16) & 0xFF, (d >> 8) & 0xFF, d & 0xFF};
    uint32_t out[3];
    for (int ch = 0; ch < 3; ++ch) {
      out[ch] = st.lo[ch];
      for (int j = 0; j < kMaxSteps; ++j) out[ch] += in[ch] >= uint32_t(st.th[j][ch]);
    }
    row[x] = 0xFF000000u | (out[0] << 16) | (out[1] << 8) | out[2];
  }
}
// Rows [y0, y1) of a run of plates, row by row: each row goes through all of them while it is in
// the cache, every pixel getting the same blends in the same order as one plate after the other;
// where several cover the same pixels and leave few values, their result is looked up at once.
void plates_rows(const Plate* run, int count, int y0, int y1, uint32_t* px, int pitch) {
  // the runs of a row's plates looked up so far (a dialog's rows share a few)
  struct Kept {
    uint32_t mask;
    Steps steps;
  } kept[16];
  int nkept = 0;
  auto steps_for = [&](uint32_t mask) -> Steps {
    for (int k = 0; k < nkept; ++k)
      if (kept[k].mask == mask) return kept[k].steps;
    if (nkept == 16) return Steps{};  // plenty: the rest blend in turn
    kept[nkept++] = Kept{mask, steps_of(run, mask, count)};
    return kept[nkept - 1].steps;
  };
  for (int y = y0; y < y1; ++y) {
    uint32_t* row = px + ptrdiff_t(y) * pitch;
    int edges[2 * kPlateRun], ne = 0;
    uint32_t active = 0;
    for (int p = 0; p < count; ++p)
      if (y >= run[p].y0 && y < run[p].y1) {
        active |= 1u << p;
        edges[ne++] = run[p].x0, edges[ne++] = run[p].x1;
      }
    if (active == 0) continue;
    if ((active & (active - 1)) == 0) {
      plate_row(row, run[__builtin_ctz(active)]);
      continue;
    }
    std::sort(edges, edges + ne);
    ne = static_cast<int>(std::unique(edges, edges + ne) - edges);
    for (int e = 0; e + 1 < ne; ++e) {
      const int a = edges[e], b = edges[e + 1];
      uint32_t mask = 0;
      for (int p = 0; p < count; ++p)
        if ((active >> p & 1) && run[p].x0 <= a && run[p].x1 >= b) mask |= 1u << p;
      if (mask == 0) continue;
      if ((mask & (mask - 1)) != 0 && b - a >= 32) {  // a narrow piece is not worth the look-up
        const Steps st = steps_for(mask);
        if (st.ok) {
          steps_span(row, a, b, st);
          continue;
        }
      }
      for (int p = 0; p < count; ++p) {
        if (!(mask >> p & 1)) continue;
        Plate part = run[p];
        part.x0 = a, part.x1 = b;
        plate_row(row, part);
      }
    }
  }
}

// The rectangle's pixels (centres inside), filled or with its picture; true when it was one the
// rectangle paths draw (else the caller draws its two triangles).
bool rect(const Upright& r, const Texture* tex, uint32_t* px, int pitch, const Clip& clip,
          std::vector<int>& cols, std::vector<uint32_t>& weights) {
  const int px0 = static_cast<int>(std::ceil(r.x0 - 0.5f)), px1 = static_cast<int>(std::ceil(r.x1 - 0.5f));
  const int py0 = static_cast<int>(std::ceil(r.y0 - 0.5f)), py1 = static_cast<int>(std::ceil(r.y1 - 0.5f));
  if (px1 <= px0 || py1 <= py0) return true;
  const int x0 = std::max(px0, clip.x0), x1 = std::min(px1, clip.x1);
  const int y0 = std::max(py0, clip.y0), y1 = std::min(py1, clip.y1);
  const uint32_t cr = rgba_r(r.rgba), cg = rgba_g(r.rgba), cb = rgba_b(r.rgba), ca = rgba_a(r.rgba);
  if (!tex) {
    const Plate p = plate_of(r, clip);
    for (int y = p.y0; y < p.y1; ++y) plate_row(px + ptrdiff_t(y) * pitch, p);
    return true;
  }
  if (tex->w <= 0 || tex->h <= 0 ||
      tex->rgba.size() < size_t(tex->w) * size_t(tex->h) * size_t(tex->bytes_per_pixel()))
    return true;  // SDL draws nothing of a picture it could not take
  // the picture's rectangle as SDL's backend rounds it, cut to the picture
  int sx = static_cast<int>(std::lround(r.u0 * float(tex->w))),
      sy = static_cast<int>(std::lround(r.v0 * float(tex->h)));
  int sw = static_cast<int>(std::lround((r.u1 - r.u0) * float(tex->w)));
  int sh = static_cast<int>(std::lround((r.v1 - r.v0) * float(tex->h)));
  if (sw <= 0 || sh <= 0) return true;
  {
    int ax = std::max(sx, 0), ay = std::max(sy, 0);
    int bx = std::min(sx + sw, tex->w), by = std::min(sy + sh, tex->h);
    if (bx <= ax || by <= ay) return true;
    sx = ax, sy = ay, sw = bx - ax, sh = by - ay;
  }
  if (x0 >= x1 || y0 >= y1 || ca == 0) return true;
  const bool alpha8 = tex->format == PixelFormat::Alpha8;
  const uint8_t* texels = tex->rgba.data();
  const int dw = px1 - px0, dh = py1 - py0;
  const bool tinted = cr != 255 || cg != 255 || cb != 255;
  auto put = [&](uint32_t& d, uint32_t r8, uint32_t g8, uint32_t b8, uint32_t a8) {
    if (!tinted && ca == 255) return blend_lerp(d, r8, g8, b8, a8);
    if (tinted) r8 = mul255(r8, cr), g8 = mul255(g8, cg), b8 = mul255(b8, cb);
    blend(d, r8, g8, b8, ca == 255 ? a8 : mul255(a8, ca));
  };
  if (sw == dw && sh == dh) {
    for (int y = y0; y < y1; ++y) {
      uint32_t* row = px + static_cast<ptrdiff_t>(y) * pitch;
      const size_t srow = size_t(sy + (y - py0)) * size_t(tex->w) + size_t(sx - px0);
      if (alpha8) {
        const uint8_t* a = texels + srow;
        for (int x = x0; x < x1; ++x)
          if (a[x]) put(row[x], 255, 255, 255, a[x]);
      } else {
        const uint8_t* q = texels + srow * 4;
        for (int x = x0; x < x1; ++x)
          if (q[x * 4 + 3]) put(row[x], q[x * 4], q[x * 4 + 1], q[x * 4 + 2], q[x * 4 + 3]);
      }
    }
    return true;
  }
  // stretched with filtering: pixel centres mapped into the picture's rectangle, its edge texels
  // held beyond it; weights in 1/256
  auto axis = [](int d, int src_len, int dst_len, int& i0, int& i1, uint32_t& w1) {
    float f =
        (static_cast<float>(d) + 0.5f) * static_cast<float>(src_len) / static_cast<float>(dst_len) - 0.5f;
    f = std::clamp(f, 0.0f, static_cast<float>(src_len - 1));
    i0 = static_cast<int>(f);
    i1 = std::min(i0 + 1, src_len - 1);
    w1 = static_cast<uint32_t>((f - static_cast<float>(i0)) * 256.0f + 0.5f);
  };
  cols.resize(size_t(x1 - x0) * 2);
  weights.resize(size_t(x1 - x0));
  for (int x = x0; x < x1; ++x) {
    int a, b;
    uint32_t w;
    axis(x - px0, sw, dw, a, b, w);
    cols[size_t(x - x0) * 2] = sx + a, cols[size_t(x - x0) * 2 + 1] = sx + b, weights[size_t(x - x0)] = w;
  }
  const int tw = tex->w;
  for (int y = y0; y < y1; ++y) {
    int ra, rb;
    uint32_t wy;
    axis(y - py0, sh, dh, ra, rb, wy);
    const size_t r0 = size_t(sy + ra) * size_t(tw), r1 = size_t(sy + rb) * size_t(tw);
    uint32_t* row = px + static_cast<ptrdiff_t>(y) * pitch;
    for (int x = x0; x < x1; ++x) {
      const size_t k = size_t(x - x0);
      const size_t c0 = size_t(cols[k * 2]), c1 = size_t(cols[k * 2 + 1]);
      const uint32_t wx = weights[k];
      auto mix = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        uint32_t top = a * (256 - wx) + b * wx, bottom = c * (256 - wx) + d * wx;
        return (top * (256 - wy) + bottom * wy + 32768) >> 16;
      };
      if (alpha8) {
        uint32_t a = mix(texels[r0 + c0], texels[r0 + c1], texels[r1 + c0], texels[r1 + c1]);
        if (a) put(row[x], 255, 255, 255, a);
        continue;
      }
      const uint8_t *p00 = texels + (r0 + c0) * 4, *p01 = texels + (r0 + c1) * 4,
                    *p10 = texels + (r1 + c0) * 4, *p11 = texels + (r1 + c1) * 4;
      uint32_t a = mix(p00[3], p01[3], p10[3], p11[3]);
      if (!a) continue;
      put(row[x], mix(p00[0], p01[0], p10[0], p11[0]), mix(p00[1], p01[1], p10[1], p11[1]),
          mix(p00[2], p01[2], p10[2], p11[2]), a);
    }
  }
  return true;
}

}  // namespace

WorldRaster::WorldRaster(int threads) {
  // QZ_RASTER_THREADS sets the count for measuring (1: the calling thread alone)
  if (const char* env = std::getenv("QZ_RASTER_THREADS"); threads <= 0 && env && std::atoi(env) > 0)
    threads = std::min(std::atoi(env), 16);
  if (threads <= 0) threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  scratch_.resize(size_t(threads));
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
    take_strips(index);
  }
}

// Strips of the box, taken by whichever thread is free: a thread the system runs late (the
// machine busy) leaves its share to the others instead of holding the frame.
void WorldRaster::take_strips(int index) {
  for (;;) {
    const int s = next_strip_.fetch_add(1);
    if (s >= strips_) return;
    const int y = box_.y0, h = box_.y1 - box_.y0;
    band(y + h * s / strips_, y + h * (s + 1) / strips_, scratch_[size_t(index)]);
    if (strips_done_.fetch_add(1) + 1 == strips_) {
      { std::lock_guard<std::mutex> lock(mutex_); }
      done_.notify_one();
    }
  }
}

void WorldRaster::run_bands() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    strips_ = bands() * 2;
    strips_done_ = 0;
    next_strip_ = 0;
    ++generation_;
  }
  start_.notify_all();
  take_strips(0);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return strips_done_.load() == strips_; });
}

void WorldRaster::band(int y0, int y1, Scratch& scratch) {
  const Target& t = target_;
  const DrawList& list = *list_;
  const Vec2 canvas = list.canvas();
  // the canvas's pixels, as the SDL backend rounds them
  const Clip whole{static_cast<int>(std::lround(t.x)), static_cast<int>(std::lround(t.y)),
                   static_cast<int>(std::lround(t.x)) + static_cast<int>(std::lround(canvas.x * t.scale)),
                   static_cast<int>(std::lround(t.y)) + static_cast<int>(std::lround(canvas.y * t.scale))};
  const int ox0 = box_.x0, ox1 = box_.x1;
  y0 = std::max(y0, box_.y0);
  y1 = std::min(y1, box_.y1);
  if (y0 >= y1 || ox0 >= ox1) return;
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
  const float top = static_cast<float>(band.y0) - 1.0f, bottom = static_cast<float>(band.y1) + 1.0f;
  const float left = static_cast<float>(band.x0) - 1.0f, right = static_cast<float>(band.x1) + 1.0f;
  const auto& cmds = list.commands();
  auto clip_of = [&](const DrawCmd& cmd) {
    Clip c = band;
    if (cmd.has_clip) {
      int cx0 = static_cast<int>(std::floor(t.x + cmd.clip.x * t.scale));
      int cx1 = static_cast<int>(std::ceil(t.x + cmd.clip.right() * t.scale));
      int cy0 = static_cast<int>(std::floor(t.y + (canvas.y - cmd.clip.top()) * t.scale));
      int cy1 = static_cast<int>(std::ceil(t.y + (canvas.y - cmd.clip.y) * t.scale));
      c = Clip{std::max(c.x0, cx0), std::max(c.y0, cy0), std::min(c.x1, cx1), std::min(c.y1, cy1)};
    }
    return c;
  };
  // A command's triangles in runs: the world's part and the UI's part of a command that holds
  // both go apart (the quads of a run go in sixes from its start, as SDL's backend takes them).
  const uint32_t split = list.world_end();
  auto runs = [&](const DrawCmd& cmd, uint32_t out[4]) {
    uint32_t a = std::max(cmd.first_index, begin_), b = std::min(cmd.first_index + cmd.index_count, end_);
    if (a >= b) return 0;
    if (a < split && split < b) {
      out[0] = a, out[1] = split, out[2] = split, out[3] = b;
      return 2;
    }
    out[0] = a, out[1] = b;
    return 1;
  };
  // What lies under the last opaque fill that covers the whole band never shows (a screen's
  // backdrop over the one before it): drawing starts there.
  size_t from_cmd = 0;
  uint32_t from_index = 0;
  for (size_t k = 0; k < cmds.size(); ++k) {
    const DrawCmd& cmd = cmds[k];
    if (cmd.first_index >= end_) break;
    if (cmd.texture) continue;
    const Clip c = clip_of(cmd);
    if (c.x0 != band.x0 || c.y0 != band.y0 || c.x1 != band.x1 || c.y1 != band.y1) continue;
    uint32_t seg[4];
    const int n = runs(cmd, seg);
    for (int r = 0; r < n; ++r) {
      for (uint32_t i = seg[r * 2]; i + 6 <= seg[r * 2 + 1]; i += 6) {
        const uint32_t* q = &idx[i];
        if (q[1] != q[0] + 1 || q[2] != q[0] + 2 || q[3] != q[0] || q[4] != q[0] + 2 || q[5] != q[0] + 3 ||
            size_t(q[0]) + 4 > verts.size() || rgba_a(verts[q[0]].rgba) != 255)
          continue;
        const P corners[4] = {to_px(verts[q[0]]), to_px(verts[q[0] + 1]), to_px(verts[q[0] + 2]),
                              to_px(verts[q[0] + 3])};
        Upright u;
        if (!upright(corners, u)) continue;
        if (static_cast<int>(std::ceil(u.x0 - 0.5f)) <= band.x0 &&
            static_cast<int>(std::ceil(u.x1 - 0.5f)) >= band.x1 &&
            static_cast<int>(std::ceil(u.y0 - 0.5f)) <= band.y0 &&
            static_cast<int>(std::ceil(u.y1 - 0.5f)) >= band.y1) {
          from_cmd = k;
          from_index = i;
        }
      }
    }
  }
  // the kept picture under the part drawn (the world, unchanged): copied unless a fill hides it
  if (under_ && from_index < begin_) {
    for (int y = band.y0; y < band.y1; ++y)
      std::memcpy(t.pixels + ptrdiff_t(y) * t.pitch + band.x0, under_ + ptrdiff_t(y) * t.pitch + band.x0,
                  size_t(band.x1 - band.x0) * 4);
  }
  for (size_t k = from_cmd; k < cmds.size(); ++k) {
    const DrawCmd& cmd = cmds[k];
    if (cmd.first_index >= end_) break;
    const Clip c = clip_of(cmd);
    if (c.x0 >= c.x1 || c.y0 >= c.y1) continue;
    uint32_t seg[4];
    const int n = runs(cmd, seg);
    for (int r = 0; r < n; ++r) {
      const uint32_t last = seg[r * 2 + 1];
      uint32_t i = seg[r * 2];
      if (k == from_cmd) {
        if (from_index >= last) continue;
        i = std::max(i, from_index);
      }
      while (i + 2 < last) {
        const uint32_t* q = &idx[i];
        // a quad: drawn as SDL's backend draws it when upright, skipped when outside the band
        if (i + 6 <= last && q[1] == q[0] + 1 && q[2] == q[0] + 2 && q[3] == q[0] && q[4] == q[0] + 2 &&
            q[5] == q[0] + 3 && size_t(q[0]) + 4 <= verts.size()) {
          const P corners[4] = {to_px(verts[q[0]]), to_px(verts[q[0] + 1]), to_px(verts[q[0] + 2]),
                                to_px(verts[q[0] + 3])};
          i += 6;
          float y_lo = std::min({corners[0].y, corners[1].y, corners[2].y, corners[3].y});
          float y_hi = std::max({corners[0].y, corners[1].y, corners[2].y, corners[3].y});
          float x_lo = std::min({corners[0].x, corners[1].x, corners[2].x, corners[3].x});
          float x_hi = std::max({corners[0].x, corners[1].x, corners[2].x, corners[3].x});
          if (y_hi < top || y_lo > bottom || x_hi < left || x_lo > right) continue;
          Upright u;
          if (!cmd.texture && upright(corners, u)) {
            // plates one after another (a dimmed backdrop, a dialog's layers): drawn together
            Plate run[kPlateRun];
            int count = 0;
            run[count++] = plate_of(u, c);
            while (count < kPlateRun && i + 6 <= last) {
              const uint32_t* nq = &idx[i];
              if (!(nq[1] == nq[0] + 1 && nq[2] == nq[0] + 2 && nq[3] == nq[0] && nq[4] == nq[0] + 2 &&
                    nq[5] == nq[0] + 3 && size_t(nq[0]) + 4 <= verts.size()))
                break;
              const P next[4] = {to_px(verts[nq[0]]), to_px(verts[nq[0] + 1]), to_px(verts[nq[0] + 2]),
                                 to_px(verts[nq[0] + 3])};
              Upright nu;
              if (!upright(next, nu)) break;
              run[count++] = plate_of(nu, c);
              i += 6;
            }
            int ry0 = run[0].y0, ry1 = run[0].y1;
            for (int p = 1; p < count; ++p)
              if (run[p].y0 < run[p].y1) ry0 = std::min(ry0, run[p].y0), ry1 = std::max(ry1, run[p].y1);
            plates_rows(run, count, ry0, ry1, t.pixels, t.pitch);
            continue;
          }
          if (upright(corners, u) && rect(u, cmd.texture, t.pixels, t.pitch, c, scratch.cols, scratch.weights))
            continue;
          triangle(corners[0], corners[1], corners[2], cmd.texture, t.pixels, t.pitch, c);
          triangle(corners[0], corners[2], corners[3], cmd.texture, t.pixels, t.pitch, c);
          continue;
        }
        uint32_t ia = q[0], ib = q[1], ic = q[2];
        i += 3;
        if (ia >= verts.size() || ib >= verts.size() || ic >= verts.size()) continue;
        triangle(to_px(verts[ia]), to_px(verts[ib]), to_px(verts[ic]), cmd.texture, t.pixels, t.pitch, c);
      }
    }
  }
}

void WorldRaster::draw(const DrawList& list, uint32_t end, const Target& t, const Box* box) {
  draw_over(list, 0, end, nullptr, t, box);
  remember(list, end, t);
}

void WorldRaster::draw_over(const DrawList& list, uint32_t begin, uint32_t end, const uint32_t* under,
                            const Target& t, const Box* box) {
  end = std::min<uint32_t>(end, static_cast<uint32_t>(list.indices().size()));
  list_ = &list;
  begin_ = under ? std::min(begin, end) : 0;
  under_ = under;
  end_ = end;
  target_ = t;
  box_ = Box{0, 0, t.w, t.h};
  if (box)
    box_ = Box{std::max(box->x0, 0), std::max(box->y0, 0), std::min(box->x1, t.w), std::min(box->y1, t.h)};
  // Only a large box (a screen change, a moving camera) is worth the other threads: on a busy
  // machine threads sharing cores take about twice the CPU for the same pixels, so a region that
  // one thread draws within a frame (the turning planet, a quarter of the canvas) stays on it.
  const long area = long(box_.x1 - box_.x0) * long(box_.y1 - box_.y0);
  if (t.w > 0 && t.h > 0 && t.pixels && area > 0) {
    if (workers_.empty() || area * 3 < long(t.w) * long(t.h))
      band(box_.y0, box_.y1, scratch_[0]);
    else
      run_bands();
  }
  list_ = nullptr;
  under_ = nullptr;
}

void WorldRaster::remember(const DrawList& list, uint32_t end, const Target& t) {
  end = std::min<uint32_t>(end, static_cast<uint32_t>(list.indices().size()));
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
      t.scale != last_target_.scale || t.x != last_target_.x || t.y != last_target_.y ||
      list.canvas() != last_canvas_)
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
