#include "engine/core/scene.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "engine/platform/clipboard.hpp"
#include "engine/platform/gallery.hpp"
#include "engine/platform/http.hpp"
#include "engine/text/datetime.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {

namespace {
thread_local Scene* g_scene = nullptr;
constexpr float kDragThreshold = 10.0f;  // screen pixels before a press becomes a drag

// Makes `s` the current scene for the duration of a call, restoring the previous one.
struct SceneScope {
  Scene* prev;
  explicit SceneScope(Scene* s) : prev(g_scene) { g_scene = s; }
  ~SceneScope() { g_scene = prev; }
};
}  // namespace

Scene* current_scene() { return g_scene; }
void set_current_scene(Scene* s) { g_scene = s; }

// ---- awaiters ----

void WaitSeconds::await_suspend(Routine::Handle h) const noexcept {
  WaitState& w = h.promise().wait;
  Scene* s = g_scene;
  w.kind = WaitState::Kind::Seconds;
  double now = s ? s->time() : 0.0;
  // a wait of the pace of motion (a frame, a typing tick) is not chained: it would replay motion
  double base = s && seconds >= Scene::kMotionStepMax ? s->wait_clock() : now;
  w.wake_time = base + static_cast<double>(seconds);
  w.chained = base < now;
  w.min_frame = (s ? s->frame() : 0) + 1;
}

void WaitRequest::await_suspend(Routine::Handle h) const noexcept {
  WaitState& w = h.promise().wait;
  Scene* s = g_scene;
  w.kind = WaitState::Kind::Request;
  w.request = request;
  w.min_frame = (s ? s->frame() : 0) + 1;
}

void WaitUntil::await_suspend(Routine::Handle h) noexcept {
  WaitState& w = h.promise().wait;
  Scene* s = g_scene;
  w.kind = WaitState::Kind::Predicate;
  w.predicate = std::move(predicate);
  w.min_frame = (s ? s->frame() : 0) + 1;
}

// ---- scene ----

Scene::Scene(Services services) : services_(std::move(services)) {
  static std::atomic<uint64_t> serials{0};
  serial_ = ++serials;
  root_ = std::make_unique<Object>(*this, "", false);
  Object& c = root_->add_child_3d("Canvas");
  // the canvas is a UI rect; its children are UI objects
  auto canvas = std::make_unique<Object>(*this, "Canvas", true);
  root_->children_.clear();
  canvas->parent_ = root_.get();
  canvas->rect_.anchor_min = canvas->rect_.anchor_max = Vec2(0, 0);
  canvas->rect_.pivot = Vec2(0, 0);
  canvas->rect_.size_delta = Vec2(kCanvasW, kCanvasH);
  canvas_ = canvas.get();
  root_->children_.push_back(std::move(canvas));
  (void)c;
}

Scene::~Scene() {
  SceneScope scope(this);
  for (auto& r : routines_)
    if (r.handle) r.handle.destroy();
  routines_.clear();
  // components may reach the scene while they are destroyed
  root_.reset();
}

DateTime Scene::now() const {
  if (services_.clock_fixed) return datetime_from_epoch(services_.clock_origin + time_);
  return local_now();
}

void Scene::load() {
  if (loaded_) return;
  SceneScope scope(this);
  loaded_ = true;
  create_and_show(*root_);
}

// Depth-first over the objects of a subtree that are now active in the scene: each one's
// components are created (once) and shown.
void Scene::create_and_show(Object& top) {
  std::vector<Object*> order;
  std::function<void(Object&)> collect = [&](Object& o) {
    if (!o.active_ || o.destroyed_) return;
    order.push_back(&o);
    for (auto& c : o.children_) collect(*c);
  };
  collect(top);
  for (Object* o : order) {
    if (!o->active_in_scene()) continue;  // an earlier step hid it
    bool first = !o->created_;
    o->created_ = true;
    std::vector<Component*> comps;
    for (auto& c : o->components_) comps.push_back(c.get());
    for (Component* c : comps) {
      if (first || !c->created_) {
        if (!c->created_) {
          c->created_ = true;
          c->on_create();
        }
      }
      if (!o->active_in_scene()) break;
      if (c->enabled_ && !c->shown_) {
        c->shown_ = true;
        c->on_show();
        if (!c->started_ && !c->start_queued_) {
          c->start_queued_ = true;
          start_queue_.push_back(c);
        }
      }
    }
  }
}

void Scene::activated(Object& o) {
  ++tree_changes_;
  SceneScope scope(this);
  create_and_show(o);
}

void Scene::hide_tree(Object& top) {
  std::vector<Object*> order;
  std::function<void(Object&)> collect = [&](Object& o) {
    order.push_back(&o);
    for (auto& c : o.children_)
      if (c->active_) collect(*c);
  };
  collect(top);
  for (Object* o : order) {
    std::vector<Component*> comps;
    for (auto& c : o->components_) comps.push_back(c.get());
    for (Component* c : comps) {
      stop_routines_of(c);
      if (c->shown_) {
        c->shown_ = false;
        c->on_hide();
      }
      if (focused_ == c) focused_ = nullptr;
      if (hover_ == c) set_hover(nullptr);
    }
  }
  // presses on hidden objects end without a click
  for (auto& p : presses_) {
    if (p.press && top.is_ancestor_of(&p.press->object())) p.press = nullptr;
    if (p.drag && top.is_ancestor_of(&p.drag->object())) p.drag = nullptr;
  }
}

void Scene::deactivated(Object& o) {
  ++tree_changes_;
  SceneScope scope(this);
  hide_tree(o);
}

void Scene::component_enabled(Component& c, bool on) {
  ++tree_changes_;
  if (!loaded_ || !c.object_->created_ || !c.object_->active_in_scene()) return;
  SceneScope scope(this);
  if (on) {
    if (!c.created_) {
      c.created_ = true;
      c.on_create();
    }
    if (!c.shown_) {
      c.shown_ = true;
      c.on_show();
    }
    if (!c.started_ && !c.start_queued_) {
      c.start_queued_ = true;
      start_queue_.push_back(&c);
    }
  } else if (c.shown_) {
    c.shown_ = false;
    c.on_hide();
  }
}

void Scene::destroy(Object* o) {
  if (!o || o->destroyed_ || o == root_.get() || o == canvas_) return;
  ++tree_changes_;  // also for a hidden object: nothing may keep pointing into it
  bool was = o->active_in_scene();
  if (was && loaded_) deactivated(*o);
  std::function<void(Object&)> mark = [&](Object& x) {
    x.destroyed_ = true;
    for (auto& c : x.components_) {
      stop_routines_of(c.get());
      if (focused_ == c.get()) focused_ = nullptr;
    }
    tweens_.kill_owner(&x);
    for (auto& ch : x.children_) mark(*ch);
  };
  mark(*o);
  doomed_.push_back(o);
}

// Scene fields that name something inside a subtree about to be freed are cleared (or lose that
// entry), so that neither a controller nor the runner reaches through them afterwards.
void Scene::forget_in_fields(Object& gone) {
  std::function<void(Object&)> visit = [&](Object& x) {
    if (&x == &gone) return;
    for (auto& c : x.components_) {
      for (auto& [name, f] : c->fields_) {
        if (!f.objects) continue;
        std::vector<Object*> objs = f.objects();
        bool hit = false;
        for (Object* y : objs) hit = hit || (y && gone.is_ancestor_of(y));
        if (!hit) continue;
        if (f.set_one) {
          f.set_one(nullptr);
        } else if (f.set_list) {
          std::vector<Object*> kept;
          for (Object* y : objs)
            if (y && !gone.is_ancestor_of(y)) kept.push_back(y);
          f.set_list(kept);
        }
      }
    }
    for (auto& ch : x.children_) visit(*ch);
  };
  visit(*root_);
}

void Scene::flush_destroyed() {
  if (doomed_.empty()) return;
  auto doomed = std::move(doomed_);
  doomed_.clear();
  for (Object* o : doomed) {
    // drop references the scene keeps
    auto inside = [o](Component* c) { return c && o->is_ancestor_of(&c->object()); };
    start_queue_.erase(std::remove_if(start_queue_.begin(), start_queue_.end(), inside),
                       start_queue_.end());
    for (auto& p : presses_) {
      if (inside(p.press)) p.press = nullptr;
      if (inside(p.drag)) p.drag = nullptr;
    }
    if (inside(focused_)) focused_ = nullptr;
    if (inside(hover_)) hover_ = nullptr;
    std::function<void(Object&)> notify = [&](Object& x) {
      for (auto& c : x.components_) c->on_destroy();
      for (auto& ch : x.children_) notify(*ch);
    };
    notify(*o);
    forget_in_fields(*o);
    Object* p = o->parent_;
    if (!p) continue;
    auto& v = p->children_;
    v.erase(std::remove_if(v.begin(), v.end(), [o](auto& u) { return u.get() == o; }), v.end());
  }
}

// ---- routines ----

void Scene::resume(Routine::Handle h) {
  running_.push_back(h);
  h.resume();
  running_.pop_back();
  auto z = std::find(zombies_.begin(), zombies_.end(), h);
  if (z != zombies_.end()) {
    // stopped during its own step: gone now that the step has returned
    zombies_.erase(z);
    h.destroy();
  }
}

// Ends a routine: at once, unless it is the one running (or below it), then after its step.
void Scene::discard(Routine::Handle h) {
  if (std::find(running_.begin(), running_.end(), h) != running_.end()) {
    if (std::find(zombies_.begin(), zombies_.end(), h) == zombies_.end()) zombies_.push_back(h);
    return;
  }
  h.destroy();
}

RoutineId Scene::start_routine(Component* owner, Routine r) {
  SceneScope scope(this);
  Routine::Handle h = r.release();
  if (!h) return 0;
  // A routine of a hidden object never runs.
  if (!owner || !owner->object_->active_in_scene()) {
    h.destroy();
    return 0;
  }
  RoutineId id = next_routine_++;
  routines_.push_back({id, owner, h});
  resume(h);  // first step at once
  // it may have been stopped during the step (then it is gone) or have finished
  auto it = std::find_if(routines_.begin(), routines_.end(),
                         [id](const RoutineEntry& e) { return e.id == id; });
  if (it != routines_.end() && it->handle && it->handle.done()) {
    it->handle.destroy();
    it->handle = {};
  }
  return id;
}

void Scene::stop_routine(RoutineId id) {
  for (auto& r : routines_)
    if (r.id == id && r.handle) {
      Routine::Handle h = r.handle;
      r.handle = {};
      discard(h);
    }
}

void Scene::stop_routines_of(Component* owner) {
  for (auto& r : routines_)
    if (r.owner == owner && r.handle) {
      Routine::Handle h = r.handle;
      r.handle = {};
      discard(h);
    }
}

bool Scene::routine_running(RoutineId id) const {
  for (auto& r : routines_)
    if (r.id == id) return static_cast<bool>(r.handle);
  return false;
}

void Scene::run_routines() {
  run_routines_pass(false);
  if (!catching_up()) return;
  // waits begun within the missed stretch that have ended too; bounded, so that a routine that
  // loops on its waits cannot hold the frame
  for (int pass = 0; pass < 64 && run_routines_pass(true); ++pass) {
  }
}

// One pass over the routines; true when one was resumed.
bool Scene::run_routines_pass(bool chained_only) {
  bool any = false;
  // those started during this phase wait for the next frame
  size_t n = routines_.size();
  for (size_t i = 0; i < n && i < routines_.size(); ++i) {
    Routine::Handle h = routines_[i].handle;
    if (!h) continue;
    WaitState& w = h.promise().wait;
    if (chained_only ? !(w.kind == WaitState::Kind::Seconds && w.chained) : frame_ < w.min_frame) continue;
    bool ready = false;
    switch (w.kind) {
      case WaitState::Kind::None: ready = true; break;
      case WaitState::Kind::Seconds: ready = time_ + 1e-5 >= w.wake_time; break;
      case WaitState::Kind::Request: ready = !w.request || w.request->done(); break;
      case WaitState::Kind::Predicate: ready = !w.predicate || w.predicate(); break;
    }
    if (!ready) continue;
    // in a catch-up step the next wait counts from when this one ended, as if watched
    double ended = w.kind == WaitState::Kind::Seconds ? w.wake_time : time_;
    w = WaitState{};
    RoutineId id = routines_[i].id;
    any = true;
    if (catching_up() && ended < time_) wait_base_ = ended;
    resume(h);
    wait_base_ = -1;
    // the step may have stopped this routine (then it is gone) or added others
    if (i < routines_.size() && routines_[i].id == id && routines_[i].handle && h.done()) {
      h.destroy();
      routines_[i].handle = {};
    }
  }
  routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                 [](const RoutineEntry& e) { return !e.handle; }),
                  routines_.end());
  return any;
}

// ---- frame ----

void Scene::collect_frame(Object& o, std::vector<Component*>& out) {
  if (!o.active_ || o.destroyed_) return;
  for (auto& c : o.components_)
    if (c->enabled_ && c->started_ && !c->no_frame_step_) out.push_back(c.get());
  for (auto& ch : o.children_) collect_frame(*ch, out);
}

void Scene::step(float dt) {
  SceneScope scope(this);
  if (!loaded_) load();
  dt_ = dt;
  time_ += static_cast<double>(dt);
  ++frame_;

  if (services_.gallery) services_.gallery->poll();
  deliver_input();

  // first-frame steps
  if (!start_queue_.empty()) {
    std::vector<Component*>& queue = starting_;
    queue.swap(start_queue_);
    for (Component* c : queue) {
      c->start_queued_ = false;
      if (c->started_) continue;
      if (!c->active_and_enabled()) {
        // waits for a frame in which it is active and enabled
        if (!c->object_->destroyed_) {
          c->start_queued_ = true;
          start_queue_.push_back(c);
        }
        continue;
      }
      c->started_ = true;
      ++tree_changes_;  // it takes per-frame steps from now on
      c->on_first_frame();
    }
    queue.clear();
  }

  // per-frame steps in scene order: the list is walked again only after the tree changed
  if (frame_list_changes_ != tree_changes_) {
    frame_list_.clear();
    collect_frame(*root_, frame_list_);
    frame_list_changes_ = tree_changes_;
  }
  // The list holds only what is active and enabled now; a step that hides, disables or moves
  // anything moves the count on, and only from then is each component asked again.
  const uint64_t changes = tree_changes_;
  bool idle = false;
  for (Component* c : frame_list_)
    if (tree_changes_ == changes || c->active_and_enabled()) {
      c->on_frame(dt);
      idle = idle || c->no_frame_step_;
    }
  // those found without a step of their own leave the list (while it is still this tree's)
  if (idle && tree_changes_ == changes)
    frame_list_.erase(std::remove_if(frame_list_.begin(), frame_list_.end(),
                                     [](const Component* c) { return c->no_frame_step_; }),
                      frame_list_.end());

  if (services_.http) services_.http->poll(services_.headless);
  run_routines();
  tweens_.advance(dt);
  for (auto& hook : late_hooks) hook(dt);
  layout_tree(*canvas_);
  flush_destroyed();

  // touches that ended are gone next frame; the rest become stationary
  touches_.erase(std::remove_if(touches_.begin(), touches_.end(),
                                [](const Touch& t) { return t.phase == Touch::Phase::Ended; }),
                 touches_.end());
}

// ---- input ----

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

void Scene::push_pointer(PointerEvent e) { pointer_queue_.push_back(e); }
void Scene::push_text(std::string utf8) {
  typed_queue_.push_back({Typed::Kind::Text, std::move(utf8), {}});
}
void Scene::push_composition(std::string utf8) {
  typed_queue_.push_back({Typed::Kind::Composition, std::move(utf8), {}});
}
void Scene::push_key(KeyEvent key) { typed_queue_.push_back({Typed::Kind::Key, {}, key}); }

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
  touches_.erase(std::remove_if(touches_.begin(), touches_.end(),
                                [&](const Touch& t) { return t.id == e.id; }),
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
  presses_.erase(std::remove_if(presses_.begin(), presses_.end(),
                                [&](const Press& q) { return q.id == e.id; }),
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
  auto it = std::find_if(presses_.begin(), presses_.end(),
                         [&](const Press& q) { return q.id == e.id && q.down; });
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
  auto it = std::find_if(presses_.begin(), presses_.end(),
                         [&](const Press& q) { return q.id == e.id && q.down; });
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
  while (!pointer_queue_.empty()) {
    PointerEvent e = pointer_queue_.front();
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
  }
  update_hover();
  while (!typed_queue_.empty()) {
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
}

namespace {

// A field that the keyboard can reach: it takes input and nothing above it hides it.
bool focusable(const InputField& f) {
  if (!f.can_interact()) return false;
  for (const Object* o = &f.object(); o; o = o->parent()) {
    Vec3 s = o->local_scale();
    if (s.x == 0.0f || s.y == 0.0f) return false;
    if (auto* g = o->get<CanvasGroup>(); g && g->enabled() && (!g->blocks_raycasts || g->alpha <= 0))
      return false;
  }
  return true;
}

bool focusable(const Selectable& c) {
  if (auto* f = dynamic_cast<const InputField*>(&c)) return focusable(*f);
  if (!c.tab_stop || !c.can_interact()) return false;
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
    if (auto* b = dynamic_cast<Button*>(&c)) b->click();
    else if (auto* t = dynamic_cast<Toggle*>(&c)) t->on_click(Component::Pointer{});
    else return false;
    return true;
  }
  if (auto* s = dynamic_cast<Slider*>(&c)) {
    float step = (s->max - s->min) / 20.0f;
    if (k.key == Key::Left || k.key == Key::Down) s->set_value(s->value() - step);
    else if (k.key == Key::Right || k.key == Key::Up) s->set_value(s->value() + step);
    else if (k.key == Key::Home) s->set_value(s->min);
    else if (k.key == Key::End) s->set_value(s->max);
    else return false;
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
  } else if (auto* c = dynamic_cast<Selectable*>(focused_); c && c->active_and_enabled() && c->can_interact()) {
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
