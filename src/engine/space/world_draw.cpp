#include "engine/space/world_draw.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "engine/platform/image.hpp"
#include "engine/render/scene_render.hpp"
#include "engine/space/camera.hpp"
#include "engine/space/line.hpp"
#include "engine/space/mesh.hpp"
#include "engine/ui/assets.hpp"

namespace qz {

namespace {

uint32_t pack(float r, float g, float b, float a) {
  auto ch = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return rgba(ch(r), ch(g), ch(b), ch(a));
}

// Textures of mesh pictures, kept while their pixels live.
struct MeshTextures {
  std::map<const Pixels*, std::pair<std::weak_ptr<Pixels>, std::unique_ptr<Texture>>> map;
  const Texture* get(Scene& scene, const std::string& name) {
    Assets* assets = scene.services().assets;
    if (!assets || name.empty()) return nullptr;
    auto sprite = assets->sprite(name);
    if (!sprite) return nullptr;
    const Pixels* px = sprite->get_pixels();
    if (!px || px->w <= 0 || px->h <= 0) return nullptr;
    auto it = map.find(px);
    if (it != map.end()) return it->second.second.get();
    auto tex = std::make_unique<Texture>(px->w, px->h, PixelFormat::RGBA8);
    tex->rgba = px->rgba;
    tex->touch();
    const Texture* raw = tex.get();
    map[px] = {sprite->pixels, std::move(tex)};
    return raw;
  }
};
MeshTextures& mesh_textures() {
  static MeshTextures t;
  return t;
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

struct Frame {
  std::vector<Vertex> verts;
  std::vector<Item> items;
  std::vector<LineItem> lines;
  std::vector<Vec3> view;  // per mesh vertex, camera space
  std::vector<Vec3> world;
};

void collect(Object& o, std::vector<MeshRenderer*>& meshes, std::vector<LineRenderer*>& lines) {
  if (!o.active_self() || o.destroyed() || o.is_ui()) return;
  for (auto& c : o.components()) {
    if (!c->enabled()) continue;
    if (auto* m = dynamic_cast<MeshRenderer*>(c.get()))
      meshes.push_back(m);
    else if (auto* l = dynamic_cast<LineRenderer*>(c.get()))
      lines.push_back(l);
  }
  for (auto& ch : o.children()) collect(*ch, meshes, lines);
}

// The light comes from above, a little from the left and from the viewer's side.
const Vec3 kLight = glm::normalize(Vec3(-0.35f, 0.8f, -0.5f));

}  // namespace

void draw_world(Scene& scene, DrawList& out) {
  Camera* cam = scene.main_camera();
  if (!cam) return;
  static std::vector<MeshRenderer*> meshes;
  static std::vector<LineRenderer*> lines;
  static Frame f;
  meshes.clear();
  lines.clear();
  f.verts.clear();
  f.items.clear();
  f.lines.clear();
  collect(scene.root(), meshes, lines);
  if (meshes.empty() && lines.empty()) return;

  const float W = Scene::kCanvasW, H = Scene::kCanvasH;
  const float t = std::tan(glm::radians(std::clamp(cam->fov, 0.01f, 179.0f)) * 0.5f);
  const float sx = 1.0f / (t * (W / H)), sy = 1.0f / t;
  const Quat inv_rot = glm::inverse(cam->object().rotation());
  const Vec3 cam_pos = cam->object().position();
  const float near_z = std::max(cam->near_clip, 1e-4f), far_z = cam->far_clip;
  auto to_canvas = [&](const Vec3& v) {
    return Vec2((v.x / v.z * sx + 1.0f) * 0.5f * W, (v.y / v.z * sy + 1.0f) * 0.5f * H);
  };

  for (MeshRenderer* r : meshes) {
    if (!r->mesh || r->color.a <= 0.002f) continue;
    const Mesh& m = *r->mesh;
    Mat4 wm = r->object().world_matrix();
    // mirrored scales flip the winding
    bool flip = glm::determinant(glm::mat3(wm)) < 0;
    f.world.resize(m.positions.size());
    f.view.resize(m.positions.size());
    for (size_t i = 0; i < m.positions.size(); ++i) {
      f.world[i] = Vec3(wm * Vec4(m.positions[i], 1.0f));
      f.view[i] = inv_rot * (f.world[i] - cam_pos);
    }
    const Texture* tex = r->texture.empty() ? nullptr : mesh_textures().get(scene, r->texture);
    bool has_uv = tex && m.uvs.size() == m.positions.size();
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
      Vec2 a = to_canvas(va), b = to_canvas(vb), c = to_canvas(vc);
      // off one side of the canvas altogether
      if ((a.x < 0 && b.x < 0 && c.x < 0) || (a.x > W && b.x > W && c.x > W) ||
          (a.y < 0 && b.y < 0 && c.y < 0) || (a.y > H && b.y > H && c.y > H))
        continue;
      float light = r->lit ? 0.38f + 0.62f * std::max(0.0f, glm::dot(n, kLight)) : 1.0f;
      uint32_t col = pack(r->color.r * light, r->color.g * light, r->color.b * light, r->color.a);
      Item it{r->layer, (va.z + vb.z + vc.z) / 3.0f, static_cast<uint32_t>(f.verts.size()), false,
              has_uv ? tex : nullptr};
      Vec2 ua = has_uv ? m.uvs[ia] : Vec2(0), ub = has_uv ? m.uvs[ib] : Vec2(0),
           uc = has_uv ? m.uvs[ic] : Vec2(0);
      f.verts.push_back(Vertex{a.x, a.y, ua.x, ua.y, col});
      f.verts.push_back(Vertex{b.x, b.y, ub.x, ub.y, col});
      f.verts.push_back(Vertex{c.x, c.y, uc.x, uc.y, col});
      f.items.push_back(it);
    }
  }

  for (LineRenderer* l : lines) {
    if (l->color.a <= 0.002f) continue;
    Vec3 a = inv_rot * (l->points[0] - cam_pos), b = inv_rot * (l->points[1] - cam_pos);
    if (a.z < near_z || b.z < near_z) continue;
    f.items.push_back(Item{0, (a.z + b.z) * 0.5f, static_cast<uint32_t>(f.lines.size()), true, nullptr});
    f.lines.push_back(LineItem{to_canvas(a), to_canvas(b), l->width,
                               pack(l->color.r, l->color.g, l->color.b, l->color.a)});
  }

  // painter's order: lower layers first, then far first; equal depths keep their scene order
  std::stable_sort(f.items.begin(), f.items.end(), [](const Item& x, const Item& y) {
    if (x.layer != y.layer) return x.layer < y.layer;
    return x.depth > y.depth;
  });
  for (const Item& it : f.items) {
    if (it.line) {
      const LineItem& l = f.lines[it.first];
      out.line(l.a, l.b, l.width, l.rgba);
    } else {
      out.triangles(&f.verts[it.first], 3, it.texture);
    }
  }
}

void install_world_drawer() { set_world_drawer([](Scene& s, DrawList& dl) { draw_world(s, dl); }); }

}  // namespace qz
