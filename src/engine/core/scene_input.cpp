// The scene's input half: screen and canvas units, the pointer's presses, drags and hover, the
// keyboard focus and what Tab moves between, and typed text handed to the focused field.
#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/core/scene.hpp"
#include "engine/platform/clipboard.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {

namespace {
constexpr float kDragThreshold = 10.0f;  // screen pixels before a press becomes a drag
}  // namespace

void Scene::set_screen_size(int w, int h) {
  screen_ = Vec2(std::max(1, w), std::max(1, h));
  // in double, so that 16:9 sizes give exactly the reference width
  double wide = static_cast<double>(kCanvasH) * screen_.x / screen_.y;
  canvas_size_ = Vec2(std::max(kCanvasW, static_cast<float>(wide)), kCanvasH);
  canvas_->rect_.size_delta = canvas_size_;
}

Vec2 Scene::screen_to_canvas(Vec2 px) const {
  float s = std::min(screen_.x / canvas_size_.x, screen_.y / canvas_size_.y);
  Vec2 off((screen_.x - canvas_size_.x * s) * 0.5f, (screen_.y - canvas_size_.y * s) * 0.5f);
  return (px - off) / s;
}

Vec2 Scene::canvas_to_screen(Vec2 c) const {
  float s = std::min(screen_.x / canvas_size_.x, screen_.y / canvas_size_.y);
  Vec2 off((screen_.x - canvas_size_.x * s) * 0.5f, (screen_.y - canvas_size_.y * s) * 0.5f);
  return c * s + off;
}

void Scene::push_pointer(PointerEvent e) { pointer_queue_.push_back({e, ++input_serial_}); }
void Scene::push_text(std::string utf8) {
  typed_queue_.push_back({Typed::Kind::Text, std::move(utf8), {}, ++input_serial_});
}
void Scene::push_composition(std::string utf8) {
  typed_queue_.push_back({Typed::Kind::Composition, std::move(utf8), {}, ++input_serial_});
}
void Scene::push_key(KeyEvent key) { typed_queue_.push_back({Typed::Kind::Key, {}, key, ++input_serial_}); }

void Scene::set_focus(Component* c) {
  if (c == focused_) return;
  Component* old = focused_;
  focused_ = c;
  if (auto* f = dynamic_cast<InputField*>(old)) f->focus_lost();
}

Clipboard& Scene::clipboard() {
  if (services_.clipboard) return *services_.clipboard;
  if (!own_clipboard_) own_clipboard_ = std::make_unique<MemoryClipboard>();
  return *own_clipboard_;
}

bool Scene::pointer_held() const {
  for (auto& p : presses_)
    if (p.down) return true;
  return false;
}

Component* Scene::hit_recursive(Object& o, Vec2 canvas, Component* best) const {
  if (!o.active_ || o.destroyed_) return best;
  if (auto* g = o.get<CanvasGroup>(); g && g->enabled() && !g->blocks_raycasts) return best;
  bool inside = o.is_ui() && o.contains_canvas_point(canvas);
  if (o.get<RectMask>() && !inside) return best;  // clipped away
  if (inside)
    for (auto& c : o.components_)
      if (c->raycast_target()) best = c.get();
  // a long stack asks only the rows about the point
  size_t first = 0, last = 0;
  if (auto* v = o.get<VerticalLayout>(); v && v->rows_at(canvas, first, last)) {
    for (size_t i = first; i < last; ++i) best = hit_recursive(*v->rows()[i].object, canvas, best);
    return best;
  }
  for (auto& ch : o.children_) best = hit_recursive(*ch, canvas, best);
  return best;
}

Component* Scene::ui_hit(Vec2 screen_px) const {
  Vec2 c = screen_to_canvas(screen_px);
  return hit_recursive(*canvas_, c, nullptr);
}

struct Scene::TouchWalk {
  Vec2 p;
  int order = 0;
  Component* exact = nullptr;
  int exact_order = 0;
  std::vector<TouchCandidate> boxes;
  std::vector<Component*> graphics;
};

// The same walk as the exact hit (what it skips, a finger skips), also gathering the drawn boxes
// of the graphics that belong to a control.
void Scene::touch_walk(Object& o, TouchWalk& w) const {
  if (!o.active_ || o.destroyed_) return;
  if (auto* g = o.get<CanvasGroup>(); g && g->enabled() && !g->blocks_raycasts) return;
  bool inside = o.is_ui() && o.contains_canvas_point(w.p);
  if (o.get<RectMask>() && !inside) return;
  for (auto& c : o.components_) {
    if (!c->raycast_target()) continue;
    ++w.order;
    if (inside) {
      w.exact = c.get();
      w.exact_order = w.order;
    }
    if (!o.is_ui() || !press_handler(c.get())) continue;
    Vec3 k[4];
    o.world_corners(k);
    TouchCandidate b;
    b.lo_x = std::min({k[0].x, k[1].x, k[2].x, k[3].x});
    b.hi_x = std::max({k[0].x, k[1].x, k[2].x, k[3].x});
    b.lo_y = std::min({k[0].y, k[1].y, k[2].y, k[3].y});
    b.hi_y = std::max({k[0].y, k[1].y, k[2].y, k[3].y});
    // a control folded away (scale 0) draws nothing and takes nothing
    if (!(b.hi_x > b.lo_x && b.hi_y > b.lo_y)) continue;
    b.order = w.order;
    w.boxes.push_back(b);
    w.graphics.push_back(c.get());
  }
  // a long stack asks only the rows about the point (their margin is wider than a finger's area)
  size_t first = 0, last = 0;
  if (auto* v = o.get<VerticalLayout>(); v && v->rows_at(w.p, first, last)) {
    for (size_t i = first; i < last; ++i) touch_walk(*v->rows()[i].object, w);
    return;
  }
  for (auto& ch : o.children_) touch_walk(*ch, w);
}

Component* Scene::touch_hit(Vec2 screen_px) const {
  TouchWalk w;
  w.p = screen_to_canvas(screen_px);
  if (!(touch_target_ > 0)) return hit_recursive(*canvas_, w.p, nullptr);
  touch_walk(*canvas_, w);
  if (w.exact && press_handler(w.exact)) return w.exact;
  // only controls drawn above what the finger is on: a panel hides the areas of those below it
  std::vector<TouchCandidate> boxes;
  std::vector<Component*> graphics;
  for (size_t i = 0; i < w.boxes.size(); ++i)
    if (w.boxes[i].order > w.exact_order) {
      boxes.push_back(w.boxes[i]);
      graphics.push_back(w.graphics[i]);
    }
  int i = pick_touch_target(boxes, w.p.x, w.p.y, touch_target_);
  return i >= 0 ? graphics[static_cast<size_t>(i)] : w.exact;
}

bool Scene::pointer_over_ui() const { return ui_hit(pointer_pos_) != nullptr; }

Component* Scene::press_handler(Component* hit) {
  for (Object* o = hit ? &hit->object() : nullptr; o; o = o->parent_)
    for (auto& c : o->components_)
      if (c->wants_press() && c->active_and_enabled()) return c.get();
  return nullptr;
}

Component* Scene::drag_handler(Component* hit) {
  for (Object* o = hit ? &hit->object() : nullptr; o; o = o->parent_)
    for (auto& c : o->components_)
      if (c->wants_drag() && c->active_and_enabled()) return c.get();
  return nullptr;
}

static Component::Pointer make_pointer(int id, Vec2 pos, Vec2 press, Vec2 delta) {
  Component::Pointer p;
  p.id = id;
  p.position = pos;
  p.press_position = press;
  p.delta = delta;
  return p;
}

void Scene::pointer_down(const PointerEvent& e) {
  Vec2 pos(e.x, screen_.y - e.y);
  pointer_pos_ = pos;
  touches_.erase(
      std::remove_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.id == e.id; }),
      touches_.end());
  touches_.push_back(Touch{Touch::Phase::Began, e.id, pos, Vec2(0, 0)});
  Press p;
  p.id = e.id;
  p.down = true;
  p.start = p.last = pos;
  Component* hit = finger_hit(e.id, pos);
  p.press = press_handler(hit);
  p.drag = drag_handler(hit);
  // a finger beside a control in a list still drags the list
  if (!p.drag && e.id != 0) p.drag = drag_handler(ui_hit(pos));
  presses_.erase(
      std::remove_if(presses_.begin(), presses_.end(), [&](const Press& q) { return q.id == e.id; }),
      presses_.end());
  presses_.push_back(p);
  // a press outside the focused field ends its edit (and a control reached by Tab loses the focus)
  if (focused_ && focused_ != p.press && dynamic_cast<Selectable*>(focused_)) set_focus(nullptr);
  if (p.press) {
    Component::Pointer down = make_pointer(e.id, pos, pos, Vec2(0, 0));
    down.shift = e.shift;
    p.press->on_pointer_down(down);
  }
}

void Scene::pointer_move(const PointerEvent& e) {
  Vec2 pos(e.x, screen_.y - e.y);
  for (auto& t : touches_)
    if (t.id == e.id) {
      t.delta += pos - t.position;
      t.position = pos;
      if (t.phase != Touch::Phase::Began) t.phase = Touch::Phase::Moved;
    }
  auto it =
      std::find_if(presses_.begin(), presses_.end(), [&](const Press& q) { return q.id == e.id && q.down; });
  if (it == presses_.end()) {
    if (e.id == 0) pointer_pos_ = pos;
    return;
  }
  if (presses_.front().id == e.id) pointer_pos_ = pos;
  Press& p = *it;
  Vec2 delta = pos - p.last;
  p.last = pos;
  if (!p.dragging && p.drag && glm::length(pos - p.start) >= kDragThreshold) {
    p.dragging = true;
    // a drag taken by another handler cancels the press
    if (p.press && p.press != p.drag) {
      p.press->on_pointer_up(make_pointer(e.id, pos, p.start, Vec2(0, 0)));
      p.press = nullptr;
    }
    p.drag->on_begin_drag(make_pointer(e.id, p.start, p.start, Vec2(0, 0)));
    delta = pos - p.start;
  }
  if (p.dragging && p.drag) p.drag->on_drag(make_pointer(e.id, pos, p.start, delta));
}

void Scene::pointer_up(const PointerEvent& e) {
  Vec2 pos(e.x, screen_.y - e.y);
  for (auto& t : touches_)
    if (t.id == e.id) {
      t.delta += pos - t.position;
      t.position = pos;
      t.phase = Touch::Phase::Ended;
    }
  auto it =
      std::find_if(presses_.begin(), presses_.end(), [&](const Press& q) { return q.id == e.id && q.down; });
  if (it == presses_.end()) return;
  if (presses_.front().id == e.id) pointer_pos_ = pos;
  Press p = *it;
  presses_.erase(it);
  auto ptr = make_pointer(e.id, pos, p.start, pos - p.last);
  if (p.dragging && p.drag) p.drag->on_end_drag(ptr);
  if (p.press) {
    p.press->on_pointer_up(ptr);
    // a click needs the release over the pressed control
    Component* hit = finger_hit(e.id, pos);
    if (hit && p.press->object().is_ancestor_of(&hit->object()) && p.press->active_and_enabled())
      p.press->on_click(ptr);
  }
}

void Scene::set_hover(Component* c) {
  if (c == hover_) return;
  if (auto* old = dynamic_cast<Selectable*>(hover_)) old->hovered = false;
  hover_ = c;
  if (auto* now = dynamic_cast<Selectable*>(hover_)) now->hovered = true;
}

// Hit-tested only when the mouse moved (a still pointer keeps its hover until then), and
// dropped at once when the control goes away or a finger takes over.
void Scene::update_hover() {
  bool moved = mouse_moved_;
  mouse_moved_ = false;
  if (!mouse_known_) return set_hover(nullptr);
  if (hover_ && !hover_->active_and_enabled()) set_hover(nullptr);
  if (!moved) return;
  bool other_press = false;
  for (auto& p : presses_) other_press = other_press || p.id != 0;
  Component* h = other_press ? nullptr : press_handler(ui_hit(mouse_pos_));
  set_hover(dynamic_cast<Selectable*>(h) ? h : nullptr);
}

void Scene::deliver_input() {
  wheel_ = wheel_queue_;
  wheel_queue_ = 0;
  for (auto& t : touches_)
    if (t.phase == Touch::Phase::Began || t.phase == Touch::Phase::Moved) {
      t.phase = Touch::Phase::Stationary;
      t.delta = Vec2(0, 0);
    }
  bool hover_stale = false;
  while (!pointer_queue_.empty() || !typed_queue_.empty()) {
    bool pointer_first = !pointer_queue_.empty() && (typed_queue_.empty() || pointer_queue_.front().serial <
                                                                                 typed_queue_.front().serial);
    if (pointer_first) {
      PointerEvent e = pointer_queue_.front().event;
      pointer_queue_.pop_front();
      mouse_known_ = e.id == 0;
      if (e.id == 0) {
        mouse_pos_ = Vec2(e.x, screen_.y - e.y);
        mouse_moved_ = true;
      }
      switch (e.kind) {
        case PointerEvent::Kind::Down: pointer_down(e); break;
        case PointerEvent::Kind::Move: pointer_move(e); break;
        case PointerEvent::Kind::Up: pointer_up(e); break;
      }
      hover_stale = true;
      continue;
    }
    // keys act on what the pointer is over as it was when they were typed
    if (hover_stale) update_hover();
    hover_stale = false;
    Typed t = std::move(typed_queue_.front());
    typed_queue_.pop_front();
    auto* field = dynamic_cast<InputField*>(focused_);
    if (field && !field->active_and_enabled()) field = nullptr;
    switch (t.kind) {
      case Typed::Kind::Text:
        if (field) field->type_text(t.text);
        break;
      case Typed::Kind::Composition:
        if (field) field->set_composition(std::move(t.text));
        break;
      case Typed::Kind::Key: deliver_key(t.key); break;
    }
  }
  update_hover();
}

namespace {

// A control the keyboard can reach: a field, or another control marked as a tab stop, that takes
// input with nothing above it hiding it.
bool focusable(const Selectable& c) {
  bool field = dynamic_cast<const InputField*>(&c) != nullptr;
  if ((!field && !c.tab_stop) || !c.can_interact()) return false;
  for (const Object* o = &c.object(); o; o = o->parent()) {
    Vec3 s = o->local_scale();
    if (s.x == 0.0f || s.y == 0.0f) return false;
    if (auto* g = o->get<CanvasGroup>(); g && g->enabled() && (!g->blocks_raycasts || g->alpha <= 0))
      return false;
  }
  return true;
}

void focusable_fields(Object& o, std::vector<Selectable*>& out) {
  if (!o.active_self() || o.destroyed()) return;
  for (auto& c : o.components())
    if (auto* f = dynamic_cast<Selectable*>(c.get()); f && f->enabled() && focusable(*f)) out.push_back(f);
  for (auto& ch : o.children()) focusable_fields(*ch, out);
}

// A plate that catches the pointer (a panel, an overlay's backdrop) bounds the fields that Tab
// moves between.
bool catches_pointer(const Object& o) {
  for (auto& c : o.components())
    if (c->raycast_target() && c->enabled()) return true;
  return false;
}

// The stops Tab moves between from `f`: those of the tab scope around it, else the fields of the
// smallest subtree around it that holds another one, without crossing a plate that catches the
// pointer.
std::vector<Selectable*> tab_ring(Selectable& f, Object& top) {
  std::vector<Selectable*> ring;
  for (Object* a = f.object().parent(); a; a = a->parent())
    if (a->get<TabScope>()) {
      focusable_fields(*a, ring);
      return ring;
    }
  for (Object* a = f.object().parent(); a; a = a->parent()) {
    ring.clear();
    focusable_fields(*a, ring);
    std::erase_if(ring, [&](Selectable* c) { return c != &f && !dynamic_cast<InputField*>(c); });
    if (ring.size() > 1 || catches_pointer(*a) || a == &top) break;
  }
  return ring;
}

}  // namespace

void Scene::move_focus(Selectable* from, bool backwards) {
  std::vector<Selectable*> ring;
  if (from) {
    ring = tab_ring(*from, *canvas_);
  } else {
    // nothing focused: start at the fields around the topmost one
    std::vector<Selectable*> all;
    focusable_fields(*canvas_, all);
    std::erase_if(all, [](Selectable* c) { return !dynamic_cast<InputField*>(c); });
    if (all.empty()) return;
    ring = tab_ring(*all.back(), *canvas_);
    if (ring.empty()) ring = {all.back()};
  }
  if (ring.empty()) return;
  auto it = std::find(ring.begin(), ring.end(), from);
  size_t n = ring.size(), next;
  if (it == ring.end())
    next = backwards ? n - 1 : 0;
  else
    next = (static_cast<size_t>(it - ring.begin()) + (backwards ? n - 1 : 1)) % n;
  Selectable* to = ring[next];
  if (to == from) return;
  if (auto* f = dynamic_cast<InputField*>(to)) {
    f->focus();
    f->select_all();  // a field reached by Tab is replaced by what is typed, as on a desktop
  } else {
    set_focus(to);
  }
}

// A control reached by Tab: Enter presses a button or a toggle, the arrows move a slider.
bool Scene::control_key(Selectable& c, const KeyEvent& k) {
  if (k.key == Key::Tab && !k.ctrl) {
    move_focus(&c, k.shift);
    return true;
  }
  if (k.ctrl) return false;
  if (k.key == Key::Enter) {
    if (auto* b = dynamic_cast<Button*>(&c))
      b->click();
    else if (auto* t = dynamic_cast<Toggle*>(&c))
      t->on_click(Component::Pointer{});
    else
      return false;
    return true;
  }
  if (auto* s = dynamic_cast<Slider*>(&c)) {
    float step = (s->max - s->min) / 20.0f;
    if (k.key == Key::Left || k.key == Key::Down)
      s->set_value(s->value() - step);
    else if (k.key == Key::Right || k.key == Key::Up)
      s->set_value(s->value() + step);
    else if (k.key == Key::Home)
      s->set_value(s->min);
    else if (k.key == Key::End)
      s->set_value(s->max);
    else
      return false;
    return true;
  }
  return false;
}

void Scene::deliver_key(const KeyEvent& k) {
  auto* field = dynamic_cast<InputField*>(focused_);
  if (field && !field->active_and_enabled()) field = nullptr;
  if (field) {
    if (k.key == Key::Tab && !k.ctrl) return move_focus(field, k.shift);
    if (field->edit_key(k)) return;
  } else if (auto* c = dynamic_cast<Selectable*>(focused_);
             c && c->active_and_enabled() && c->can_interact()) {
    if (control_key(*c, k)) return;
  }
  std::vector<Component*> all;
  std::function<void(Object&)> collect = [&](Object& o) {
    if (!o.active_self() || o.destroyed()) return;
    for (auto& c : o.components())
      if (c->enabled()) all.push_back(c.get());
    for (auto& ch : o.children()) collect(*ch);
  };
  collect(*root_);
  // topmost first: the draw order, backwards
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    Component* c = *it;
    if (c == field || !c->active_and_enabled()) continue;  // a handler may hide the rest
    if (c->on_key(k)) return;
  }
  if (k.key == Key::Tab && !k.ctrl && !field) move_focus(nullptr, k.shift);
}

}  // namespace qz
