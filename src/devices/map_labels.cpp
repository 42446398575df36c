#include "devices/map_labels.hpp"

#include <algorithm>
#include <optional>

#include "engine/core/scene.hpp"
#include "engine/frame/frame_builder.hpp"
#include "engine/space/camera.hpp"

namespace qz {

// Each name goes below its marker's ring, else above it, else beside it; a name that would run
// into a panel, a button, the screen's texts, a city's marker or a name placed before it is not
// shown (its marker lies under that panel too, or beside a name that reads).
void MapLabels::on_frame(float) {
  Camera* cam = scene().main_camera();
  Vec2 canvas = scene().canvas_size();
  taken_.clear();
  for (Object* o : avoid)
    if (o && o->active_in_scene()) taken_.push_back(canvas_bounds(*o));
  auto meets = [](const Rect& a, const Rect& b) {
    Rect i = a.intersect(b);
    return i.w > 0.5f && i.h > 0.5f;
  };
  auto project = [&](const Entry& e, std::optional<Vec2>& p, float& r) {
    std::optional<Vec2> edge;
    if (cam && e.target && e.target->active_in_scene()) {
      p = cam->world_to_screen(e.target->position(), canvas);
      edge = cam->world_to_screen(e.target->position() + cam->object().right() * marker_radius, canvas);
    }
    r = p && edge ? glm::length(*edge - *p) : 0.0f;
  };
  // no name lies over another city's marker either
  for (auto& e : entries) {
    std::optional<Vec2> p;
    float r = 0;
    project(e, p, r);
    if (p) taken_.push_back(Rect{p->x - r, p->y - r, 2 * r, 2 * r});
  }
  for (auto& e : entries) {
    if (!e.target || !e.label) continue;
    std::optional<Vec2> p;
    float r = 0;
    project(e, p, r);
    if (!p) {
      e.label->set_local_scale(Vec3(0));
      continue;
    }
    Vec2 size = e.label->size();
    if (auto* t = e.label->get<Text>()) size.x = std::min(size.x, t->preferred_width() + 12);
    const Vec2 at[4] = {{0, -(r + gap + size.y / 2)}, {0, r + gap + size.y / 2},
                        {r + gap + size.x / 2, 0}, {-(r + gap + size.x / 2), 0}};
    bool shown = false;
    for (const Vec2& off : at) {
      Vec2 c = *p + off;
      Rect box{c.x - size.x / 2, c.y - size.y / 2, size.x, size.y};
      if (box.x < 0 || box.y < 0 || box.right() > canvas.x || box.top() > canvas.y) continue;
      bool clear = true;
      for (const Rect& t : taken_) clear = clear && !meets(box, t);
      if (!clear) continue;
      e.label->set_anchored_position(c);
      taken_.push_back(box);
      shown = true;
      break;
    }
    e.label->set_local_scale(shown ? Vec3(1) : Vec3(0));
  }
}

}  // namespace qz
