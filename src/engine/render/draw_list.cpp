#include "engine/render/draw_list.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/render/same_bytes.hpp"

namespace qz {

void DrawList::clear() {
  vertices_.clear();
  indices_.clear();
  commands_.clear();
  clips_.clear();
  frame_atlas_ = nullptr;
  world_end_ = 0;
}

bool DrawList::same_as(const DrawList& o) const {
  if (vertices_.size() != o.vertices_.size() || indices_.size() != o.indices_.size() ||
      commands_.size() != o.commands_.size() || canvas_ != o.canvas_)
    return false;
  for (size_t i = 0; i < commands_.size(); ++i) {
    const DrawCmd &a = commands_[i], &b = o.commands_[i];
    if (!a.same_texture(b) || a.first_index != b.first_index || a.index_count != b.index_count ||
        a.has_clip != b.has_clip || (a.has_clip && !(a.clip == b.clip)) ||
        a.texture_version != b.texture_version)
      return false;
  }
  // bitwise: a vertex that moved by any amount is a change
  return same_bytes(vertices_.data(), o.vertices_.data(), vertices_.size() * sizeof(Vertex)) &&
         same_bytes(indices_.data(), o.indices_.data(), indices_.size() * sizeof(uint32_t));
}

namespace {

Rect unite(const Rect& a, const Rect& b) {
  float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  float x1 = std::max(a.right(), b.right()), y1 = std::max(a.top(), b.top());
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

// The triangles of a list in drawing order, each with the command it belongs to.
struct TriangleWalk {
  const std::vector<Vertex>& v;
  const std::vector<uint32_t>& idx;
  const std::vector<DrawCmd>& cmds;
  Vec2 canvas;
  size_t count() const { return idx.size() / 3; }
  // command of triangle t, walking forwards or backwards from a hint
  size_t command_of(size_t t, size_t& hint) const {
    size_t first = t * 3;
    while (hint + 1 < cmds.size() && first >= cmds[hint].first_index + cmds[hint].index_count) ++hint;
    while (hint > 0 && first < cmds[hint].first_index) --hint;
    return hint;
  }
  bool same_triangle(size_t t, const TriangleWalk& o, size_t u) const {
    for (int k = 0; k < 3; ++k) {
      uint32_t a = idx[t * 3 + k], b = o.idx[u * 3 + k];
      if (a >= v.size() || b >= o.v.size()) return false;
      if (!same_vertex(v[a], o.v[b])) return false;
    }
    return true;
  }
  // Adds the on-canvas part of triangles [from, to) to box.
  void grow(size_t from, size_t to, Rect& box, bool& any) const {
    for (size_t t = from; t < to; ++t) {
      float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      bool first = true;
      for (int k = 0; k < 3; ++k) {
        uint32_t i = idx[t * 3 + k];
        if (i >= v.size()) continue;
        const Vertex& p = v[i];
        x0 = first ? p.x : std::min(x0, p.x);
        x1 = first ? p.x : std::max(x1, p.x);
        y0 = first ? p.y : std::min(y0, p.y);
        y1 = first ? p.y : std::max(y1, p.y);
        first = false;
      }
      if (first || x1 < 0 || y1 < 0 || x0 > canvas.x || y0 > canvas.y) continue;
      Rect r{std::max(x0, 0.0f), std::max(y0, 0.0f), 0, 0};
      r.w = std::min(x1, canvas.x) - r.x;
      r.h = std::min(y1, canvas.y) - r.y;
      box = any ? unite(box, r) : r;
      any = true;
    }
  }
};

}  // namespace

namespace {

float area_of(const Rect& r) { return std::max(0.0f, r.w) * std::max(0.0f, r.h); }

bool overlaps(const Rect& a, const Rect& b) {
  return a.x < b.right() && b.x < a.right() && a.y < b.top() && b.y < a.top();
}

// What drawing one box more costs against drawing the pixels between two, in canvas units²:
// boxes that a merge would grow by less stay one.
constexpr float kBoxCost = 64.0f * 64.0f;

// Pixels the union of two boxes draws that neither of them holds.
float waste(const Rect& a, const Rect& b) {
  return area_of(unite(a, b)) - area_of(a) - area_of(b) + area_of(a.intersect(b));
}

}  // namespace

void ChangedRegions::add(const Rect& r) {
  int best = -1;
  float best_waste = 0;
  for (int i = 0; i < count; ++i) {
    const float w = overlaps(boxes[i], r) ? 0.0f : waste(boxes[i], r);
    if (best < 0 || w < best_waste) best = i, best_waste = w;
  }
  if (best >= 0 && best_waste <= kBoxCost) {
    boxes[best] = unite(boxes[best], r);
    return;
  }
  if (count < kMax) {
    boxes[count++] = r;
    return;
  }
  // full: the two of the boxes and the new one that waste least together become one
  int bi = best, bj = -1;  // bj < 0: the new one
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count; ++j) {
      const float w = overlaps(boxes[i], boxes[j]) ? 0.0f : waste(boxes[i], boxes[j]);
      if (w < best_waste) bi = i, bj = j, best_waste = w;
    }
  if (bj < 0) {
    boxes[bi] = unite(boxes[bi], r);
    return;
  }
  boxes[bi] = unite(boxes[bi], boxes[bj]);
  boxes[bj] = r;
}

Rect ChangedRegions::bounds() const {
  if (count == 0) return Rect{};
  Rect b = boxes[0];
  for (int i = 1; i < count; ++i) b = unite(b, boxes[i]);
  return b;
}

void ChangedRegions::settle() {
  for (bool merged = true; merged;) {
    merged = false;
    for (int i = 0; i < count && !merged; ++i)
      for (int j = i + 1; j < count && !merged; ++j) {
        if (!overlaps(boxes[i], boxes[j]) && waste(boxes[i], boxes[j]) > kBoxCost) continue;
        boxes[i] = unite(boxes[i], boxes[j]);
        boxes[j] = boxes[--count];
        merged = true;
      }
  }
}

namespace {

// Where the UI's plates hide what was drawn before them. An opaque plate hides it; so does a run
// of translucent ones whose blends, one after another, leave every level of every channel the
// same (a dimmed backdrop under a panel of two or three plates). The drawer's blends are monotonic
// in what lies under, so the run's result over black and over white tells it: when they are
// equal, what lies under never shows. Other triangles drawn among the run's plates are holes in
// it. For the window's span rasteriser only (its blend of an upright plate); SDL's own drawing
// hides behind opaque plates alone.
class Cover {
 public:
  void clear() {
    runs_.clear();
    forks_.clear();
    hidden_.clear();
    settled_holes_.clear();
    holes_.clear();
    next_id_ = 0;
  }
  // An upright rectangle of one colour without a picture, at index `first`, clipped to its
  // command's clip. translucent_runs: the drawer blends plates as the span rasteriser does.
  void plate(const Rect& r, uint32_t rgba, uint32_t first, bool translucent_runs) {
    const uint32_t a = rgba_a(rgba);
    if (a == 0) return;
    if ((!translucent_runs && a != 255) || area_of(r) < kBig) {
      other(r);
      return;
    }
    forks_.clear();
    for (Run& run : runs_) {
      if (run.dead || !overlaps(run.box, r)) continue;
      const Rect part = run.box.intersect(r);
      if (part == run.box) {
        run.apply(rgba);
        if (run.settled()) {
          settle(run);
          run.dead = true;
        }
        continue;
      }
      // the plate covers part of the run: a hole in it, and the part it covers goes on apart
      if (area_of(part) >= kBig && runs_.size() + forks_.size() < kMaxRuns &&
          holes_.size() + run.holes < kMaxHoles) {
        Run fork = run;
        fork.box = part;
        fork.id = next_id_++;
        for (size_t h = 0, n = holes_.size(); h < n; ++h)
          if (holes_[h].run == run.id) holes_.push_back(Hole{holes_[h].box, fork.id});
        fork.apply(rgba);
        if (fork.settled())
          settle(fork);
        else
          forks_.push_back(fork);
      }
      hole(run, r);
    }
    runs_.insert(runs_.end(), forks_.begin(), forks_.end());
    Run run{r, first, next_id_++};
    run.apply(rgba);
    if (run.settled())
      settle(run);
    else if (runs_.size() < kMaxRuns)  // a few runs open at once are plenty: a dialog is one
      runs_.push_back(run);
    std::erase_if(runs_, [](const Run& x) { return x.dead; });
  }
  // Anything else the UI draws, by its box: a hole in the runs it meets.
  void other(const Rect& box) {
    bool any_dead = false;
    for (Run& run : runs_)
      if (!run.dead && overlaps(run.box, box)) any_dead |= !hole(run, box);
    if (any_dead) std::erase_if(runs_, [](const Run& x) { return x.dead; });
  }
  // Whether a triangle with this box, drawn before index `index` of the list, cannot show.
  bool hides(const Rect& box, uint32_t index) const {
    for (const Hidden& h : hidden_) {
      if (index >= h.first) continue;
      // a pixel's width inside the plate's edge, so that rounding at the edge never shows it
      if (!(box.x >= h.box.x + 1 && box.right() <= h.box.right() - 1 && box.y >= h.box.y + 1 &&
            box.top() <= h.box.top() - 1))
        continue;
      bool clear = true;
      for (uint32_t i = h.holes_begin; i < h.holes_end && clear; ++i) {
        const Rect& o = settled_holes_[i];
        clear =
            !(box.x < o.right() + 1 && o.x - 1 < box.right() && box.y < o.top() + 1 && o.y - 1 < box.top());
      }
      if (clear) return true;
    }
    return false;
  }

 private:
  // big ones only: a few plates cover most of what a dialog hides
  static constexpr float kBig = 40000.0f;
  // a run with many holes in it (a panel of text) hides little: it is given up
  static constexpr size_t kMaxHoles = 1024, kMaxRuns = 8;
  static constexpr uint32_t kRunHoles = 48;
  struct Run {
    Rect box;
    uint32_t first;
    uint32_t id;
    // what the run's blends made of a black and of a white pixel, channel by channel
    uint32_t lo[3] = {0, 0, 0}, hi[3] = {255, 255, 255};
    bool dead = false;
    uint32_t holes = 0;
    void apply(uint32_t rgba) {
      const uint32_t a = rgba_a(rgba), c[3] = {rgba_r(rgba), rgba_g(rgba), rgba_b(rgba)};
      // the span rasteriser's blend of a plate: the colour premultiplied, both rounded down
      auto blend = [a](uint32_t s, uint32_t d) {
        return a == 255 ? s : (s * a) / 255 + (d * (255 - a)) / 255;
      };
      for (int i = 0; i < 3; ++i) lo[i] = blend(c[i], lo[i]), hi[i] = blend(c[i], hi[i]);
    }
    bool settled() const { return lo[0] == hi[0] && lo[1] == hi[1] && lo[2] == hi[2]; }
  };
  struct Hidden {
    Rect box;
    uint32_t first;                   // the index of the run's first plate: what lies before it is hidden
    uint32_t holes_begin, holes_end;  // in settled_holes_
  };
  // A run whose blends leave every level the same: what lies under its box shows nowhere but in
  // its holes.
  void settle(const Run& run) {
    const auto begin = static_cast<uint32_t>(settled_holes_.size());
    if (run.holes > 0)
      for (const Hole& h : holes_)
        if (h.run == run.id) settled_holes_.push_back(h.box);
    hidden_.push_back(Hidden{run.box, run.first, begin, static_cast<uint32_t>(settled_holes_.size())});
  }
  struct Hole {
    Rect box;
    uint32_t run;
  };
  // Adds a hole to a run; false when there is no room left, and the run ends unsettled.
  bool hole(Run& run, const Rect& box) {
    if (holes_.size() >= kMaxHoles || ++run.holes > kRunHoles) {
      run.dead = true;
      return false;
    }
    holes_.push_back(Hole{box, run.id});
    return true;
  }

  std::vector<Run> runs_, forks_;
  std::vector<Hidden> hidden_;
  std::vector<Hole> holes_;
  std::vector<Rect> settled_holes_;
  uint32_t next_id_ = 0;
};

}  // namespace

namespace {

// The on-canvas box of triangle t; false when it lies off the canvas.
bool triangle_box(const TriangleWalk& w, size_t t, Rect& out) {
  bool any = false;
  w.grow(t, t + 1, out, any);
  return any;
}

}  // namespace

// Gives the changed boxes the margin the drawer needs, and (for a drawer that is not exact) makes
// them one box grown to every picture it touches (see changed_region).
// from: the first index that may be a scaled picture (the world's triangles are never one, and
// are drawn the same however they are cut).
static bool finish_region(const TriangleWalk& now, const std::vector<DrawCmd>& commands_,
                          ChangedRegions& regions, uint32_t from, bool exact) {
  if (regions.count == 0) return true;
  if (exact) {
    regions.settle();
    // a pixel's rounding either side is all a drawer that cuts nothing differently needs
    constexpr float kPixel = 2.0f;
    for (int i = 0; i < regions.count; ++i) {
      const Rect& b = regions.boxes[i];
      regions.boxes[i] = Rect{b.x - kPixel, b.y - kPixel, b.w + 2 * kPixel, b.h + 2 * kPixel};
    }
    return true;
  }
  Rect out = regions.bounds();
  // room for rounding to pixels and for filtered edges
  constexpr float kMargin = 8.0f;
  out = Rect{out.x - kMargin, out.y - kMargin, out.w + 2 * kMargin, out.h + 2 * kMargin};
  // A scaled picture cut by the region's edge samples its pixels a little differently from the
  // whole one, and SDL's software triangles cut by a clip touch pixels beside it: every picture
  // and every triangle but a plain upright rectangle (a fill) that the region touches is drawn
  // whole.
  const std::vector<Vertex>& v = now.v;
  const std::vector<uint32_t>& idx = now.idx;
  auto plain_rect = [&](size_t i) {
    if (i + 6 > idx.size()) return false;
    uint32_t b = idx[i];
    if (idx[i + 1] != b + 1 || idx[i + 2] != b + 2 || idx[i + 3] != b || idx[i + 4] != b + 2 ||
        idx[i + 5] != b + 3 || b + 4 > v.size())
      return false;
    const Vertex* q = &v[b];
    float x0 = std::min({q[0].x, q[1].x, q[2].x, q[3].x}), x1 = std::max({q[0].x, q[1].x, q[2].x, q[3].x});
    float y0 = std::min({q[0].y, q[1].y, q[2].y, q[3].y}), y1 = std::max({q[0].y, q[1].y, q[2].y, q[3].y});
    for (int c = 0; c < 4; ++c)
      if (q[c].rgba != q[0].rgba || (q[c].x != x0 && q[c].x != x1) || (q[c].y != y0 && q[c].y != y1))
        return false;
    return true;
  };
  for (int pass = 0; pass < 3; ++pass) {
    Rect grown = out;
    for (size_t c = 0; c < commands_.size(); ++c) {
      const DrawCmd& cmd = commands_[c];
      const size_t end = size_t(cmd.first_index) + cmd.index_count;
      for (size_t i = std::max<size_t>(cmd.first_index, from); i + 2 < end;) {
        if (!cmd.texture && i + 5 < end && plain_rect(i)) {
          i += 6;
          continue;
        }
        Rect box;
        bool some = false;
        now.grow(i / 3, i / 3 + 1, box, some);
        if (some && box.x <= out.right() && box.right() >= out.x && box.y <= out.top() && box.top() >= out.y)
          grown = unite(grown, box);
        i += 3;
      }
    }
    if (grown == out) break;
    out = grown;
  }
  regions.boxes[0] = out;
  regions.count = 1;
  return true;
}

// The world's triangles (before world_end) change their commands as they move (a textured and a
// plain mesh take turns in depth order): the world is compared triangle by triangle whatever its
// commands, and the UI after it as usual.
bool DrawList::changed_region_past_world(const DrawList& before, ChangedRegions& out, bool exact) const {
  struct Slice {
    const DrawCmd* cmd;
    uint32_t first, count;
  };
  auto ui_slices = [](const DrawList& l, std::vector<Slice>& outv, size_t& first_cmd) {
    outv.clear();
    first_cmd = l.commands_.size();
    for (size_t c = 0; c < l.commands_.size(); ++c) {
      const DrawCmd& d = l.commands_[c];
      uint32_t end = d.first_index + d.index_count;
      if (end <= l.world_end_) continue;
      if (first_cmd == l.commands_.size()) first_cmd = c;
      uint32_t first = std::max(d.first_index, l.world_end_);
      outv.push_back(Slice{&d, first, end - first});
    }
  };
  static thread_local std::vector<Slice> a, b;  // kept: no allocation a frame
  size_t a0 = 0, b0 = 0;
  ui_slices(*this, a, a0);
  ui_slices(before, b, b0);
  // The UI's triangles are compared one by one with their pictures and clips, whatever commands
  // hold them (a text whose glyphs move to another page of the atlas splits a command in two);
  // a picture changed in place may show anywhere (glyph pages only gain glyphs).
  for (const Slice& x : a) {
    if (!x.cmd->texture || x.cmd->texture->format == PixelFormat::Alpha8) continue;
    for (const Slice& y : b)
      if (y.cmd->texture == x.cmd->texture &&
          (y.cmd->texture_id != x.cmd->texture_id || y.cmd->texture_version != x.cmd->texture_version))
        return false;
  }
  // a world picture changed in place may show anywhere
  for (size_t c = 0; c < a0 && c < commands_.size(); ++c) {
    const DrawCmd& x = commands_[c];
    if (!x.texture || x.texture->format == PixelFormat::Alpha8) continue;
    for (size_t d = 0; d < b0 && d < before.commands_.size(); ++d)
      if (before.commands_[d].texture == x.texture &&
          (before.commands_[d].texture_id != x.texture_id ||
           before.commands_[d].texture_version != x.texture_version))
        return false;
  }
  TriangleWalk now{vertices_, indices_, commands_, canvas_},
      was{before.vertices_, before.indices_, before.commands_, before.canvas_};
  // what the UI's plates hide cannot show: the world moving behind a dialog, a clock under it
  static thread_local Cover cover;
  cover.clear();
  for (size_t k = 0; k < a.size(); ++k) {
    const Slice& sl = a[k];
    for (uint32_t i = sl.first; i + 2 < sl.first + sl.count;) {
      const uint32_t* q = &indices_[i];
      const uint32_t base = q[0];
      const bool quad = i + 5 < sl.first + sl.count && q[1] == base + 1 && q[2] == base + 2 && q[3] == base &&
                        q[4] == base + 2 && q[5] == base + 3 && base + 4 <= vertices_.size();
      if (!quad) {
        Rect box;
        if (triangle_box(now, i / 3, box)) cover.other(box);
        i += 3;
        continue;
      }
      const Vertex* v = &vertices_[base];
      float x0 = v[0].x, x1 = v[0].x, y0 = v[0].y, y1 = v[0].y;
      bool plain = !sl.cmd->texture;
      for (int c = 0; c < 4; ++c) {
        plain = plain && v[c].rgba == v[0].rgba;
        x0 = std::min(x0, v[c].x), x1 = std::max(x1, v[c].x), y0 = std::min(y0, v[c].y),
        y1 = std::max(y1, v[c].y);
      }
      // upright: every corner on the box's edges
      for (int c = 0; c < 4 && plain; ++c)
        plain = (v[c].x == x0 || v[c].x == x1) && (v[c].y == y0 || v[c].y == y1);
      Rect r{x0, y0, x1 - x0, y1 - y0};
      if (sl.cmd->has_clip) r = r.intersect(sl.cmd->clip);
      if (plain)
        cover.plate(r, v[0].rgba, i, exact);
      else
        cover.other(r);
      i += 6;
    }
  }
  // a changed triangle's box, unless what is drawn over it hides it
  auto add = [&](const TriangleWalk& w, size_t t, uint32_t index) {
    Rect box;
    if (!triangle_box(w, t, box) || cover.hides(box, index)) return;
    out.add(box);
  };
  // the world: the same triangles with the same pictures at the start and at the end
  {
    size_t n = world_end_ / 3, m = before.world_end_ / 3;
    auto same = [&](size_t t, size_t& hn, size_t u, size_t& hm) {
      return commands_[now.command_of(t, hn)].texture == before.commands_[was.command_of(u, hm)].texture &&
             now.same_triangle(t, was, u);
    };
    size_t head = 0, hn = 0, hm = 0;
    while (head < n && head < m && same(head, hn, head, hm)) ++head;
    size_t tail = 0, tn = 0, tm = 0;
    while (tail < n - head && tail < m - head && same(n - 1 - tail, tn, m - 1 - tail, tm)) ++tail;
    auto grow_shown = [&](const TriangleWalk& w, size_t from, size_t to) {
      for (size_t t = from; t < to; ++t) add(w, t, 0);
    };
    // For a drawer that cuts nothing differently: a triangle found again unchanged among the
    // other list's, those found keeping their order (matched rising, greedily), changes nothing
    // where no other lies (the planet turns, its ring is the same triangles re-sorted around it):
    // outside the boxes of the rest every pixel is covered by the same triangles in the same
    // order. Kept vectors: no allocation a frame.
    struct Key {
      uint64_t hash;
      uint32_t t;
    };
    static thread_local std::vector<Key> keys;
    static thread_local std::vector<uint8_t> matched_now, matched_was;
    auto hash_of = [](const TriangleWalk& w, size_t t, const Texture* tex) {
      uint64_t h = 1469598103934665603ull ^ reinterpret_cast<uintptr_t>(tex);
      for (int k = 0; k < 3; ++k) {
        uint32_t i = w.idx[t * 3 + k];
        if (i >= w.v.size()) continue;
        // word by word (a byte at a time was a chain of 60 multiplications a triangle)
        static_assert(sizeof(Vertex) == 20);
        uint64_t xy, uv;
        uint32_t c;
        std::memcpy(&xy, &w.v[i].x, 8);
        std::memcpy(&uv, &w.v[i].u, 8);
        std::memcpy(&c, &w.v[i].rgba, 4);
        h = (h ^ xy) * 0x9E3779B97F4A7C15ull;
        h = (h ^ uv) * 0x9E3779B97F4A7C15ull;
        h = (h ^ c) * 0x9E3779B97F4A7C15ull;
      }
      return h ^ (h >> 29);
    };
    const bool ordered = exact && n - tail > head && m - tail > head;
    if (ordered) {
      keys.clear();
      size_t hint = 0;
      for (size_t u = head; u < m - tail; ++u)
        keys.push_back(Key{hash_of(was, u, before.commands_[was.command_of(u, hint)].texture),
                           static_cast<uint32_t>(u)});
      std::sort(keys.begin(), keys.end(),
                [](const Key& a, const Key& b) { return a.hash != b.hash ? a.hash < b.hash : a.t < b.t; });
      matched_now.assign(n, 0);
      matched_was.assign(m, 0);
      size_t last = 0;  // the was-index of the last match: matches must keep rising
      bool any_match = false;
      hint = 0;
      size_t hw = 0;
      for (size_t t = head; t < n - tail && ordered; ++t) {
        const Texture* tex = commands_[now.command_of(t, hint)].texture;
        uint64_t h = hash_of(now, t, tex);
        auto it = std::lower_bound(keys.begin(), keys.end(), h,
                                   [](const Key& k, uint64_t v) { return k.hash < v; });
        for (; it != keys.end() && it->hash == h; ++it) {
          size_t u = it->t;
          if (matched_was[u] || (any_match && u <= last)) continue;
          if (before.commands_[was.command_of(u, hw)].texture != tex || !now.same_triangle(t, was, u))
            continue;
          matched_now[t] = matched_was[u] = 1;
          any_match = true;
          last = u;
          break;
        }
      }
    }
    if (ordered) {
      auto grow_unmatched = [&](const TriangleWalk& w, size_t from, size_t to,
                                const std::vector<uint8_t>& matched) {
        for (size_t t = from; t < to; ++t)
          if (!matched[t]) grow_shown(w, t, t + 1);
      };
      grow_unmatched(now, head, n - tail, matched_now);
      grow_unmatched(was, head, m - tail, matched_was);
    } else {
      grow_shown(now, head, n - tail);
      grow_shown(was, head, m - tail);
    }
  }
  // the UI, slice by slice
  {
    size_t n0 = world_end_ / 3, m0 = before.world_end_ / 3;
    size_t n = now.count() - n0, m = was.count() - m0;
    auto same = [&](size_t t, size_t& hn, size_t u, size_t& hm) {
      const DrawCmd &x = commands_[now.command_of(n0 + t, hn)],
                    &y = before.commands_[was.command_of(m0 + u, hm)];
      return x.same_texture(y) && x.has_clip == y.has_clip && (!x.has_clip || x.clip == y.clip) &&
             now.same_triangle(n0 + t, was, m0 + u);
    };
    size_t head = 0, hn = a0, hm = b0;
    while (head < n && head < m && same(head, hn, head, hm)) ++head;
    size_t tail = 0, tn = commands_.empty() ? 0 : commands_.size() - 1,
           tm = before.commands_.empty() ? 0 : before.commands_.size() - 1;
    while (tail < n - head && tail < m - head && same(n - 1 - tail, tn, m - 1 - tail, tm)) ++tail;
    if (n == m) {
      // a triangle changed in place, both of its pictures hidden by plates drawn after it in
      // this list, changes nothing on screen (the plates are the same in both, or they changed
      // and count themselves)
      size_t cn = hn, cm = hm;
      for (size_t t = head; t < n - tail; ++t) {
        if (same(t, cn, t, cm)) continue;
        const uint32_t index = static_cast<uint32_t>((n0 + t) * 3);
        add(now, n0 + t, index);
        add(was, m0 + t, index);
      }
    } else {
      for (size_t t = head; t < n - tail; ++t) {
        Rect box;
        if (triangle_box(now, n0 + t, box)) out.add(box);
      }
      for (size_t t = head; t < m - tail; ++t) {
        Rect box;
        if (triangle_box(was, m0 + t, box)) out.add(box);
      }
    }
  }
  return finish_region(now, commands_, out, world_end_, exact);
}

bool DrawList::changed_regions(const DrawList& before, ChangedRegions& out, bool exact) const {
  out.count = 0;
  if (canvas_ != before.canvas_) return false;
  // a list with a world compares it apart from the UI
  if (world_end_ > 0 || before.world_end_ > 0) return changed_region_past_world(before, out, exact);
  // the commands both lists have (a list with more commands than the other is read no further)
  const size_t shared = std::min(commands_.size(), before.commands_.size());
  bool same_layout = commands_.size() == before.commands_.size() &&
                     vertices_.size() == before.vertices_.size() && indices_.size() == before.indices_.size();
  for (size_t i = 0; i < shared; ++i) {
    const DrawCmd &a = commands_[i], &b = before.commands_[i];
    if (!a.same_texture(b) || a.has_clip != b.has_clip || (a.has_clip && !(a.clip == b.clip))) return false;
    // glyph pages only gain glyphs; other pictures changed in place may show anywhere
    if (a.texture_version != b.texture_version && a.texture->format != PixelFormat::Alpha8) return false;
    same_layout = same_layout && a.first_index == b.first_index && a.index_count == b.index_count;
  }
  TriangleWalk now{vertices_, indices_, commands_, canvas_},
      was{before.vertices_, before.indices_, before.commands_, before.canvas_};
  size_t n = now.count(), m = was.count();
  auto add = [&](const TriangleWalk& w, size_t t) {
    Rect box;
    if (triangle_box(w, t, box)) out.add(box);
  };
  // The same commands over the same indices, only vertices moved or changed colour (the common
  // frame): a triangle changed where one of its vertices did. The vertices are compared once
  // each, not once for every triangle that shares them; the boxes come out as below.
  if (same_layout &&
      same_bytes(indices_.data(), before.indices_.data(), indices_.size() * sizeof(uint32_t))) {
    // kept: no allocation a frame (never freed: no exit handler for the page's first part)
    // (a vertex's mark is read only where its block differs, so only those are written)
    static std::vector<uint8_t>& moved = *new std::vector<uint8_t>;
    static std::vector<uint8_t>& differs = *new std::vector<uint8_t>;
    constexpr size_t kBlock = 16;  // most blocks are the same: one compare of their bytes
    const size_t nv = vertices_.size();
    moved.resize(nv);
    differs.assign(nv / kBlock + 1, 0);
    for (size_t b = 0; b < nv; b += kBlock) {
      const size_t e = std::min(nv, b + kBlock);
      if (same_bytes(&vertices_[b], &before.vertices_[b], (e - b) * sizeof(Vertex))) continue;
      differs[b / kBlock] = 1;
      for (size_t i = b; i < e; ++i) moved[i] = !same_vertex(vertices_[i], before.vertices_[i]);
    }
    // an index past the vertices: a triangle that differs, as same_triangle says
    auto changed = [&](uint32_t i) { return i >= nv || (differs[i / kBlock] && moved[i]); };
    for (size_t t = 0; t < n; ++t) {
      const uint32_t* q = &indices_[t * 3];
      if (!changed(q[0]) && !changed(q[1]) && !changed(q[2])) continue;
      add(now, t);
      add(was, t);
    }
    return finish_region(now, commands_, out, world_end_, exact);
  }
  // the same triangles in the same commands at the start and at the end; what lies between changed
  size_t head = 0, hn = 0, hm = 0;
  while (head < n && head < m && now.command_of(head, hn) == was.command_of(head, hm) &&
         now.same_triangle(head, was, head))
    ++head;
  size_t tail = 0, tn = commands_.empty() ? 0 : commands_.size() - 1, tm = tn;
  while (tail < n - head && tail < m - head &&
         now.command_of(n - 1 - tail, tn) == was.command_of(m - 1 - tail, tm) &&
         now.same_triangle(n - 1 - tail, was, m - 1 - tail))
    ++tail;
  if (n == m) {
    // the same count: most often a few triangles moved or changed colour, far apart perhaps
    size_t cn = 0, cm = 0;
    for (size_t t = head; t < n - tail; ++t) {
      if (now.command_of(t, cn) == was.command_of(t, cm) && now.same_triangle(t, was, t)) continue;
      add(now, t);
      add(was, t);
    }
  } else {
    for (size_t t = head; t < n - tail; ++t) add(now, t);
    for (size_t t = head; t < m - tail; ++t) add(was, t);
  }
  return finish_region(now, commands_, out, world_end_, exact);
}

bool DrawList::changed_region(const DrawList& before, Rect& out, bool exact) const {
  ChangedRegions regions;
  const bool known = changed_regions(before, regions, exact);
  out = regions.bounds();
  return known;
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
                              texture ? texture->version : 0, texture ? texture->id : 0});
  return true;
}

void DrawList::append_from(const DrawList& from, uint32_t v0, uint32_t i0, uint32_t v1, uint32_t i1) {
  if (i1 <= i0 && v1 <= v0) return;
  const auto base = static_cast<uint32_t>(vertices_.size());
  // grown, then copied as one block: the page's library inserts a range vertex by vertex
  vertices_.resize(base + (v1 - v0));
  if (v1 > v0) std::memcpy(vertices_.data() + base, from.vertices_.data() + v0, (v1 - v0) * sizeof(Vertex));
  const size_t at = indices_.size();
  indices_.resize(at + (i1 - i0));
  if (i1 > i0) std::memcpy(indices_.data() + at, from.indices_.data() + i0, (i1 - i0) * sizeof(uint32_t));
  if (base != v0) {
    const uint32_t shift = base - v0;  // wraps for a list that starts earlier: the sum is right
    for (size_t k = at; k < indices_.size(); ++k) indices_[k] += shift;
  }
  // the commands that hold [i0, i1): each drawing call began one, joining the last where it
  // had the same picture and clip; every call that began one put indices in it
  const auto& cmds = from.commands_;
  size_t c = std::upper_bound(cmds.begin(), cmds.end(), i0,
                              [](uint32_t i, const DrawCmd& d) { return i < d.first_index; }) -
             cmds.begin();
  if (c > 0) --c;
  GlyphAtlas* atlas = nullptr;
  for (; c < cmds.size() && cmds[c].first_index < i1; ++c) {
    const DrawCmd& d = cmds[c];
    const uint32_t lo = std::max(d.first_index, i0), hi = std::min(d.first_index + d.index_count, i1);
    if (hi <= lo) continue;
    if (commands_.empty() ||
        !(commands_.back().texture == d.texture && commands_.back().has_clip == d.has_clip &&
          (!d.has_clip || commands_.back().clip == d.clip))) {
      commands_.push_back(d);
      commands_.back().first_index = static_cast<uint32_t>(at + (lo - i0));
      commands_.back().index_count = 0;
    }
    commands_.back().index_count += hi - lo;
    // a glyph page drawn from is a page used now, as a text drawn anew marks it
    if (d.texture) {
      if (!atlas) atlas = atlas_ ? atlas_ : frame_atlas_ ? frame_atlas_ : from.frame_atlas_;
      if (atlas)
        for (int p = 0; p < atlas->page_count(); ++p)
          if (&atlas->page(p) == d.texture) atlas->touch_page(p);
    }
  }
}

void DrawList::add_indices(uint32_t base, const uint32_t* idx, size_t n) {
  for (size_t i = 0; i < n; ++i) indices_.push_back(base + idx[i]);
  commands_.back().index_count += static_cast<uint32_t>(n);
}

void DrawList::quad_tex(const Vec2 corners[4], const Vec2 uvs[4], const Texture* texture, uint32_t rgba) {
  if (begin(texture)) put_quad(corners, uvs, rgba);
}

// The busiest call of a frame (every glyph is one): appended in two block copies.
void DrawList::put_quad(const Vec2 corners[4], const Vec2 uvs[4], uint32_t rgba) {
  Vertex v[4];
  for (int i = 0; i < 4; ++i) v[i] = Vertex{corners[i].x, corners[i].y, uvs[i].x, uvs[i].y, rgba};
  put_quads(v, 1);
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
  size_t at = indices_.size();
  indices_.resize(at + n);
  uint32_t* ix = indices_.data() + at;
  for (size_t i = 0; i < n; ++i) ix[i] = base + static_cast<uint32_t>(i);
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

void DrawList::put_quads(const Vertex* v, size_t quads) {
  auto base = static_cast<uint32_t>(vertices_.size());
  vertices_.insert(vertices_.end(), v, v + quads * 4);
  size_t at = indices_.size();
  indices_.resize(at + quads * 6);
  uint32_t* ix = indices_.data() + at;
  for (size_t q = 0; q < quads; ++q, base += 4, ix += 6) {
    ix[0] = base;
    ix[1] = base + 1;
    ix[2] = base + 2;
    ix[3] = base;
    ix[4] = base + 2;
    ix[5] = base + 3;
  }
  commands_.back().index_count += static_cast<uint32_t>(quads * 6);
}

void DrawList::bake(TextMesh& mesh, GlyphAtlas& atlas, const TextLayoutResult& layout, const Mat3& to_canvas,
                    float alpha) {
  // counted before: a page emptied while these glyphs are placed leaves the mesh stale at once
  const size_t emptied = atlas.pages_emptied();
  mesh.vertices_.clear();
  mesh.runs_.clear();
  for (const GlyphPlacement& g : layout.glyphs) {
    if (!(g.size > 0) || !std::isfinite(g.size)) continue;
    const GlyphInfo& info = atlas.glyph(g.cp, static_cast<int>(g.size + 0.5f));
    if (info.page < 0) continue;
    if (mesh.runs_.empty() || mesh.runs_.back().page != info.page)
      mesh.runs_.push_back(
          TextMesh::Run{&atlas.page(info.page), info.page, static_cast<uint32_t>(mesh.vertices_.size()), 0});
    float s = g.size / static_cast<float>(info.px);
    float x0 = g.x + static_cast<float>(info.x_off) * s;
    float y0 = g.y + static_cast<float>(info.y_off) * s;
    float x1 = x0 + static_cast<float>(info.w) * s;
    float y1 = y0 + static_cast<float>(info.h) * s;
    uint32_t colour = rgba_fade(g.rgba, alpha);
    for (int strike = 0; strike < (g.bold ? 2 : 1); ++strike) {
      float dx = static_cast<float>(strike);
      Vec2 c0 = transform_point(to_canvas, {x0 + dx, y0}), c1 = transform_point(to_canvas, {x1 + dx, y0}),
           c2 = transform_point(to_canvas, {x1 + dx, y1}), c3 = transform_point(to_canvas, {x0 + dx, y1});
      mesh.vertices_.push_back(Vertex{c0.x, c0.y, info.u0, info.v0, colour});
      mesh.vertices_.push_back(Vertex{c1.x, c1.y, info.u1, info.v0, colour});
      mesh.vertices_.push_back(Vertex{c2.x, c2.y, info.u1, info.v1, colour});
      mesh.vertices_.push_back(Vertex{c3.x, c3.y, info.u0, info.v1, colour});
      mesh.runs_.back().count += 4;
    }
  }
  mesh.serial_ = layout.serial;
  mesh.atlas_ = &atlas;
  mesh.atlas_emptied_ = emptied;
  mesh.to_canvas_ = to_canvas;
  mesh.alpha_ = alpha;
}

void DrawList::text(const TextLayoutResult& layout, const Mat3& to_canvas, float alpha, TextMesh* mesh) {
  if (layout.glyphs.empty() || !(alpha > 0)) return;
  if (atlas_) {
    frame_atlas_ = atlas_;
  } else if (uint64_t gen = default_font_generation(); !frame_atlas_ || gen != frame_font_) {
    frame_atlas_ = &default_glyph_atlas();
    frame_font_ = gen;
  }
  GlyphAtlas& atlas = *frame_atlas_;
  TextMesh* m = mesh && layout.serial != 0 ? mesh : &scratch_;
  bool kept = m != &scratch_ && m->serial_ == layout.serial && m->atlas_ == &atlas &&
              m->atlas_emptied_ == atlas.pages_emptied() && m->alpha_ == alpha &&
              std::memcmp(&m->to_canvas_, &to_canvas, sizeof(Mat3)) == 0;
  if (!kept) bake(*m, atlas, layout, to_canvas, alpha);
  for (const TextMesh::Run& r : m->runs_) {
    if (kept) atlas.touch_page(r.page);
    // the clip cannot change inside one text: only a new page opens a new command
    if (begin(r.texture)) put_quads(m->vertices_.data() + r.first, r.count / 4);
  }
}

}  // namespace qz
