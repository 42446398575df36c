#include "engine/core/scene.hpp"

#include <algorithm>
#include <iterator>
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
  end_routines();
  SceneScope scope(this);
  // components may reach the scene while they are destroyed
  root_.reset();
}

void Scene::end_routines() {
  SceneScope scope(this);
  for (auto& r : routines_)
    if (r.handle) r.handle.destroy();
  routines_.clear();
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

namespace {
void collect_active(Object& o, std::vector<Object*>& order) {
  if (!o.active_self() || o.destroyed()) return;
  order.push_back(&o);
  for (auto& c : o.children()) collect_active(*c, order);
}
}  // namespace

// Depth-first over the objects of a subtree that are now active in the scene: each one's
// components are created (once) and shown.
void Scene::create_and_show(Object& top) {
  if (show_depth_ == show_scratch_.size()) show_scratch_.push_back(std::make_unique<ShowScratch>());
  ShowScratch& scratch = *show_scratch_[show_depth_++];
  struct Leave {
    size_t& depth;
    ~Leave() { --depth; }
  } leave{show_depth_};
  std::vector<Object*>& order = scratch.order;
  std::vector<Component*>& comps = scratch.comps;
  order.clear();
  collect_active(top, order);
  // Whatever hides or destroys an object moves tree_changes_ on: until a step does, every object
  // collected below an active top is active, and only then is each one's whole path asked again
  // (a thousand rows' objects each asked it of a dozen ancestors).
  const uint64_t changes = tree_changes_;
  const bool top_active = top.active_in_scene();
  auto active = [&](const Object* o) { return tree_changes_ == changes ? top_active : o->active_in_scene(); };
  for (Object* o : order) {
    if (!active(o)) continue;  // an earlier step hid it
    bool first = !o->created_;
    o->created_ = true;
    // a step may add components to the object: walk the ones it had
    comps.clear();
    for (auto& c : o->components_) comps.push_back(c.get());
    for (Component* c : comps) {
      if (first || !c->created_) {
        if (!c->created_) {
          c->created_ = true;
          c->on_create();
        }
      }
      if (!active(o)) break;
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
      if (!c->extras_) continue;
      for (auto& [name, f] : c->extras_->fields) {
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
    // Objects found active, with their nearest ancestors, while the tree stays as it was: a
    // thousand rows' components start in one frame, and each would ask its whole path again.
    const Object* known[4] = {};
    uint64_t known_at = tree_changes_;
    auto object_active = [&](const Object* o) {
      if (known_at != tree_changes_) {
        std::fill(std::begin(known), std::end(known), nullptr);
        known_at = tree_changes_;
      }
      for (const Object* p = o; p; p = p->parent_) {
        if (!p->active_ || p->destroyed_) return false;
        if (std::find(std::begin(known), std::end(known), p) != std::end(known)) break;
      }
      const Object* p = o;
      for (const Object*& k : known) {
        k = p;
        p = p ? p->parent_ : nullptr;
      }
      return true;
    };
    for (Component* c : queue) {
      c->start_queued_ = false;
      if (c->started_) continue;
      if (!c->enabled_ || !c->object_ || !object_active(c->object_)) {
        // waits for a frame in which it is active and enabled
        if (!c->object_->destroyed_) {
          c->start_queued_ = true;
          start_queue_.push_back(c);
        }
        continue;
      }
      c->started_ = true;
      // it takes per-frame steps from now on (a change that leaves what is known active so)
      if (known_at == tree_changes_++) known_at = tree_changes_;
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

}  // namespace qz
