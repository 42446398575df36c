#include "engine/space/world_draw.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/image.hpp"
#include "engine/space/camera.hpp"
#include "engine/space/line.hpp"
#include "engine/space/mesh.hpp"
#include "engine/ui/assets.hpp"

namespace qz {

namespace {

uint32_t pack(float r, float g, float b, float a) {
  // lround of a value in [0, 255], without the library call: the fraction of a float that size
  // is exact, so halves round up as lround's do
  auto ch = [](float v) {
    float x = std::clamp(v, 0.0f, 1.0f) * 255.0f;
    auto i = static_cast<int>(x);
    return static_cast<uint8_t>(i + (x - static_cast<float>(i) >= 0.5f ? 1 : 0));
  };
  return rgba(ch(r), ch(g), ch(b), ch(a));
}

// A mesh's picture by name from the assets, through the textures the UI's pictures use too.
const Texture* mesh_texture(Scene& scene, const std::string& name) {
  Assets* assets = scene.services().assets;
  if (!assets || name.empty()) return nullptr;
  auto sprite = assets->sprite(name);
  if (!sprite) return nullptr;
  sprite->get_pixels();  // decoded on first use
  return picture_textures().get(sprite->pixels);
}

struct Item {
  int layer;
  float depth;
  uint32_t first;  // into the vertex scratch (triangles) or the line list
  bool line;
  const Texture* texture;
};
struct LineItem {
  Vec2 a, b;
  float width;
  uint32_t rgba;
};
struct Run {
  const Texture* texture;
  uint32_t first, count;
};

// What a frame's 3D picture depends on: while none of it changed, the last frame's transformed
// and sorted triangles stand.
struct MeshKey {
  const MeshRenderer* renderer;
  const Mesh* mesh;
  Mat4 world;
  Color color;
  int layer;
  bool lit, double_sided;
  std::string texture;
  bool operator==(const MeshKey&) const = default;
};
struct LineKey {
  const LineRenderer* renderer;
  Vec3 a, b;
  float width;
  Color color;
  bool operator==(const LineKey&) const = default;
};
struct ViewKey {
  const Scene* scene = nullptr;
  const Camera* camera = nullptr;
  Quat rotation{1, 0, 0, 0};
  Vec3 position{0};
  float fov = 0, near_clip = 0, far_clip = 0;
  Vec2 canvas{0};
  bool operator==(const ViewKey&) const = default;
};

// A mesh's triangles as the last frame made them, kept while its inputs and the view stay.
struct MeshPart {
  MeshKey key;
  ViewKey view;
  const Texture* texture = nullptr;  // what the texture name gave then
  bool valid = false;
  std::vector<Vertex> verts;  // three a triangle
  std::vector<float> depths;  // one a triangle
};

struct Frame {
  std::vector<Vertex> verts;
  std::vector<Item> items;
  std::vector<Vec2> canvas;     // per mesh vertex, on the canvas
  std::vector<MeshPart> parts;  // per mesh, in collection order
  // painter's order: (layer, far first) as one integer key each, and the items in that order
  std::vector<uint64_t> keys, keys_tmp;
  std::vector<uint32_t> order, order_tmp;
  std::vector<LineItem> lines;
  std::vector<Vec3> view;  // per mesh vertex, camera space
  std::vector<Vec3> world;
  // the last frame's picture, sorted, and what it was made from
  std::vector<Vertex> sorted;
  std::vector<Run> runs;
  ViewKey view_key, last_view_key;
  std::vector<MeshKey> mesh_keys, last_mesh_keys;
  std::vector<LineKey> line_keys, last_line_keys;
  bool valid = false;
};

// The world matrix of each mesh is made on the way down (parent_world: null at the root), as
// asking each object for it would multiply out its ancestors again.
void collect(Object& o, const Mat4* parent_world, std::vector<MeshRenderer*>& meshes,
             std::vector<Mat4>& worlds, std::vector<LineRenderer*>& lines) {
  if (!o.active_self() || o.destroyed() || o.is_ui()) return;
  const Mat4 m = parent_world ? *parent_world * o.local_matrix() : o.local_matrix();
  for (auto& c : o.components()) {
    if (!c->enabled()) continue;
    const char* type = c->type_name();
    if (type == MeshRenderer::kTypeName) {
      meshes.push_back(static_cast<MeshRenderer*>(c.get()));
      worlds.push_back(m);
    } else if (type == LineRenderer::kTypeName) {
      lines.push_back(static_cast<LineRenderer*>(c.get()));
    }
  }
  for (auto& ch : o.children()) collect(*ch, &m, meshes, worlds, lines);
}

// The light comes from above, a little from the left and from the viewer's side.
const Vec3 kLight = glm::normalize(Vec3(-0.35f, 0.8f, -0.5f));

}  // namespace

namespace {

void emit(const Frame& f, DrawList& out) {
  for (const Run& r : f.runs) out.triangles(&f.sorted[r.first], r.count, r.texture);
}

// Keys of this frame's inputs into f.*_keys; true when they equal the last frame's.
bool same_inputs(Frame& f, Scene& scene, Camera& cam, const std::vector<MeshRenderer*>& meshes,
                 const std::vector<Mat4>& worlds, const std::vector<LineRenderer*>& lines) {
  f.view_key = ViewKey{&scene,        &cam,         cam.object().rotation(), cam.object().position(), cam.fov,
                       cam.near_clip, cam.far_clip, scene.canvas_size()};
  f.mesh_keys.resize(meshes.size());
  for (size_t i = 0; i < meshes.size(); ++i) {
    const MeshRenderer* r = meshes[i];
    MeshKey& k = f.mesh_keys[i];
    k.renderer = r;
    k.mesh = r->mesh.get();
    k.world = worlds[i];
    k.color = r->color;
    k.layer = r->layer;
    k.lit = r->lit;
    k.double_sided = r->double_sided;
    k.texture = r->texture;  // keeps its buffer: no allocation once grown
  }
  f.line_keys.resize(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const LineRenderer* l = lines[i];
    f.line_keys[i] = LineKey{l, l->points[0], l->points[1], l->width, l->color};
  }
  bool same = f.valid && f.view_key == f.last_view_key && f.mesh_keys == f.last_mesh_keys &&
              f.line_keys == f.last_line_keys;
  if (!same) {
    f.last_view_key = f.view_key;
    std::swap(f.mesh_keys, f.last_mesh_keys);
    std::swap(f.line_keys, f.last_line_keys);
  }
  return same;
}

// Ascending in the layer, then descending in the depth (far first), as an integer. Depths are
// finite; -0 sorts with +0, as the float comparison has them equal.
uint64_t order_key(int layer, float depth) {
  if (depth == 0.0f) depth = 0.0f;
  uint32_t bits;
  std::memcpy(&bits, &depth, sizeof bits);
  // floats ordered as unsigned integers (ascending), then turned for descending
  uint32_t up = (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
  uint32_t down = ~up;
  uint32_t lay = static_cast<uint32_t>(layer) ^ 0x80000000u;
  return (uint64_t(lay) << 32) | down;
}

// Sorts `keys` ascending, and `order` with them, stably: a byte a pass from the lowest, a pass
// skipped where every key has the same byte (the layers, mostly).
void radix_sort(std::vector<uint64_t>& keys, std::vector<uint32_t>& order, std::vector<uint64_t>& keys_tmp,
                std::vector<uint32_t>& order_tmp) {
  const size_t n = keys.size();
  if (n < 2) return;
  keys_tmp.resize(n);
  order_tmp.resize(n);
  for (int shift = 0; shift < 64; shift += 8) {
    uint32_t count[257] = {};
    for (uint64_t k : keys) ++count[((k >> shift) & 0xFF) + 1];
    if (count[((keys[0] >> shift) & 0xFF) + 1] == n) continue;
    for (int b = 0; b < 256; ++b) count[b + 1] += count[b];
    for (size_t i = 0; i < n; ++i) {
      uint32_t at = count[(keys[i] >> shift) & 0xFF]++;
      keys_tmp[at] = keys[i];
      order_tmp[at] = order[i];
    }
    keys.swap(keys_tmp);
    order.swap(order_tmp);
  }
}

// A line as two triangles, the quad DrawList::line makes.
void push_line(std::vector<Vertex>& v, const LineItem& l) {
  Vec2 d = l.b - l.a;
  float len = std::sqrt(d.x * d.x + d.y * d.y);
  if (!(len > 0) || !(l.width > 0) || !std::isfinite(len)) return;
  Vec2 n = Vec2{-d.y, d.x} * (0.5f * l.width / len);
  const Vec2 c[4] = {l.a + n, l.a - n, l.b - n, l.b + n};
  for (int i : {0, 1, 2, 0, 2, 3}) v.push_back(Vertex{c[i].x, c[i].y, 0, 0, l.rgba});
}

}  // namespace

namespace {
Frame& kept_frame() {
  static Frame f;
  return f;
}
// What the last draw_world did, for world_unchanged.
enum class Outcome { Unknown, NoCamera, Empty, Drawn };
struct LastCall {
  const Scene* scene = nullptr;
  uint64_t serial = 0;
  Outcome outcome = Outcome::Unknown;
};
LastCall& last_call() {
  static LastCall l;
  return l;
}
uint64_t g_world_changes = 0;
void note_call(const Scene& scene, Outcome o) {
  LastCall& l = last_call();
  if (l.scene != &scene || l.serial != scene.serial() || l.outcome != o) ++g_world_changes;
  l = LastCall{&scene, scene.serial(), o};
}
}  // namespace

uint64_t world_draw_changes() { return g_world_changes; }

bool world_unchanged(Scene& scene) {
  const LastCall& last = last_call();
  if (last.scene != &scene || last.serial != scene.serial() || last.outcome == Outcome::Unknown) return false;
  Camera* cam = scene.main_camera();
  if (!cam) return last.outcome == Outcome::NoCamera;
  static std::vector<MeshRenderer*> meshes;
  static std::vector<Mat4> worlds;
  static std::vector<LineRenderer*> lines;
  meshes.clear();
  worlds.clear();
  lines.clear();
  collect(scene.root(), nullptr, meshes, worlds, lines);
  if (meshes.empty() && lines.empty()) return last.outcome == Outcome::Empty;
  if (last.outcome != Outcome::Drawn) return false;
  // the keys the last call drew from, compared without taking this frame's (draw_world does)
  static Frame probe;
  const Frame& f = kept_frame();
  if (!f.valid) return false;
  same_inputs(probe, scene, *cam, meshes, worlds, lines);
  return probe.view_key == f.last_view_key && probe.last_mesh_keys == f.last_mesh_keys &&
         probe.last_line_keys == f.last_line_keys;
}

void draw_world(Scene& scene, DrawList& out) {
  Camera* cam = scene.main_camera();
  if (!cam) return note_call(scene, Outcome::NoCamera);
  static std::vector<MeshRenderer*> meshes;
  static std::vector<Mat4> worlds;  // of each mesh
  static std::vector<LineRenderer*> lines;
  Frame& f = kept_frame();
  meshes.clear();
  worlds.clear();
  lines.clear();
  collect(scene.root(), nullptr, meshes, worlds, lines);
  if (meshes.empty() && lines.empty()) return note_call(scene, Outcome::Empty);
  note_call(scene, Outcome::Drawn);
  if (same_inputs(f, scene, *cam, meshes, worlds, lines)) {
    emit(f, out);
    return;
  }
  ++g_world_changes;
  f.verts.clear();
  f.items.clear();
  f.lines.clear();
  // the 3D view fills the canvas, however wide: the vertical field of view holds
  const float W = scene.canvas_size().x, H = scene.canvas_size().y;
  const float t = std::tan(glm::radians(std::clamp(cam->fov, 0.01f, 179.0f)) * 0.5f);
  const float sx = 1.0f / (t * (W / H)), sy = 1.0f / t;
  const Quat inv_rot = glm::inverse(cam->object().rotation());
  const Vec3 cam_pos = cam->object().position();
  const float near_z = std::max(cam->near_clip, 1e-4f), far_z = cam->far_clip;
  auto to_canvas = [&](const Vec3& v) {
    return Vec2((v.x / v.z * sx + 1.0f) * 0.5f * W, (v.y / v.z * sy + 1.0f) * 0.5f * H);
  };

  if (f.parts.size() < meshes.size()) f.parts.resize(meshes.size());
  for (size_t mi = 0; mi < meshes.size(); ++mi) {
    MeshRenderer* r = meshes[mi];
    MeshPart& part = f.parts[mi];
    if (!r->mesh || r->color.a <= 0.002f) {
      part.valid = false;
      continue;
    }
    const Mesh& m = *r->mesh;
    const Mat4& wm = worlds[mi];
    const Texture* tex = r->texture.empty() ? nullptr : mesh_texture(scene, r->texture);
    bool has_uv = tex && m.uvs.size() == m.positions.size();
    // a picture still on its way (the page fetches the large ones after the first frame) leaves
    // a dark navy plate, never a glaring white one, until it comes
    Color base = r->color;
    if (!r->texture.empty() && !tex) base = Color{base.r * 0.05f, base.g * 0.12f, base.b * 0.22f, base.a};
    // a mesh that did not move under a still camera (the planet's ring while the planet turns)
    // keeps its triangles; the mesh's own arrays are taken as unchanged while it is the same mesh
    const MeshKey& key = f.last_mesh_keys[mi];  // this frame's (same_inputs kept them there)
    if (part.valid && part.key == key && part.view == f.view_key && part.texture == tex) {
      for (size_t t = 0; t < part.depths.size(); ++t) {
        f.items.push_back(Item{r->layer, part.depths[t], static_cast<uint32_t>(f.verts.size()), false,
                               has_uv ? tex : nullptr});
        f.verts.insert(f.verts.end(), &part.verts[t * 3], &part.verts[t * 3] + 3);
      }
      continue;
    }
    part.key = key;
    part.view = f.view_key;
    part.texture = tex;
    part.valid = true;
    part.verts.clear();
    part.depths.clear();
    // mirrored scales flip the winding
    bool flip = glm::determinant(glm::mat3(wm)) < 0;
    f.world.resize(m.positions.size());
    f.view.resize(m.positions.size());
    f.canvas.resize(m.positions.size());
    for (size_t i = 0; i < m.positions.size(); ++i) {
      f.world[i] = Vec3(wm * Vec4(m.positions[i], 1.0f));
      f.view[i] = inv_rot * (f.world[i] - cam_pos);
      f.canvas[i] = to_canvas(f.view[i]);  // a vertex is shared by several triangles
    }
    for (size_t k = 0; k + 2 < m.indices.size(); k += 3) {
      uint32_t ia = m.indices[k], ib = m.indices[k + 1], ic = m.indices[k + 2];
      if (ia >= f.view.size() || ib >= f.view.size() || ic >= f.view.size()) continue;
      const Vec3 &va = f.view[ia], &vb = f.view[ib], &vc = f.view[ic];
      if (va.z < near_z || vb.z < near_z || vc.z < near_z) continue;
      if (va.z > far_z && vb.z > far_z && vc.z > far_z) continue;
      Vec3 n = glm::cross(f.world[ib] - f.world[ia], f.world[ic] - f.world[ia]);
      if (flip) n = -n;
      float len = glm::length(n);
      if (len < 1e-12f) continue;
      n /= len;
      Vec3 centre = (f.world[ia] + f.world[ib] + f.world[ic]) / 3.0f;
      if (glm::dot(n, centre - cam_pos) > 0) {
        if (!r->double_sided) continue;
        n = -n;
      }
      Vec2 a = f.canvas[ia], b = f.canvas[ib], c = f.canvas[ic];
      // off one side of the canvas altogether
      if ((a.x < 0 && b.x < 0 && c.x < 0) || (a.x > W && b.x > W && c.x > W) ||
          (a.y < 0 && b.y < 0 && c.y < 0) || (a.y > H && b.y > H && c.y > H))
        continue;
      float light = r->lit ? 0.38f + 0.62f * std::max(0.0f, glm::dot(n, kLight)) : 1.0f;
      uint32_t col = pack(base.r * light, base.g * light, base.b * light, base.a);
      Item it{r->layer, (va.z + vb.z + vc.z) / 3.0f, static_cast<uint32_t>(f.verts.size()), false,
              has_uv ? tex : nullptr};
      Vec2 ua = has_uv ? m.uvs[ia] : Vec2(0), ub = has_uv ? m.uvs[ib] : Vec2(0),
           uc = has_uv ? m.uvs[ic] : Vec2(0);
      f.verts.push_back(Vertex{a.x, a.y, ua.x, ua.y, col});
      f.verts.push_back(Vertex{b.x, b.y, ub.x, ub.y, col});
      f.verts.push_back(Vertex{c.x, c.y, uc.x, uc.y, col});
      f.items.push_back(it);
      part.verts.insert(part.verts.end(), f.verts.end() - 3, f.verts.end());
      part.depths.push_back(it.depth);
    }
  }

  for (LineRenderer* l : lines) {
    if (l->color.a <= 0.002f) continue;
    Vec3 a = inv_rot * (l->points[0] - cam_pos), b = inv_rot * (l->points[1] - cam_pos);
    if (a.z < near_z || b.z < near_z) continue;
    f.items.push_back(Item{0, (a.z + b.z) * 0.5f, static_cast<uint32_t>(f.lines.size()), true, nullptr});
    f.lines.push_back(
        LineItem{to_canvas(a), to_canvas(b), l->width, pack(l->color.r, l->color.g, l->color.b, l->color.a)});
  }

  // painter's order: lower layers first, then far first; equal depths keep their scene order
  // (a stable sort of integer keys)
  f.keys.resize(f.items.size());
  f.order.resize(f.items.size());
  for (size_t i = 0; i < f.items.size(); ++i) {
    f.keys[i] = order_key(f.items[i].layer, f.items[i].depth);
    f.order[i] = static_cast<uint32_t>(i);
  }
  radix_sort(f.keys, f.order, f.keys_tmp, f.order_tmp);
  f.sorted.clear();
  f.runs.clear();
  for (uint32_t at : f.order) {
    const Item& it = f.items[at];
    auto first = static_cast<uint32_t>(f.sorted.size());
    if (it.line)
      push_line(f.sorted, f.lines[it.first]);
    else
      f.sorted.insert(f.sorted.end(), &f.verts[it.first], &f.verts[it.first] + 3);
    auto n = static_cast<uint32_t>(f.sorted.size()) - first;
    if (n == 0) continue;
    if (!f.runs.empty() && f.runs.back().texture == it.texture)
      f.runs.back().count += n;
    else
      f.runs.push_back(Run{it.texture, first, n});
  }
  f.valid = true;
  emit(f, out);
}

}  // namespace qz
