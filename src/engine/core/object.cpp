/*
 * Implements the scene's tree of objects and the components on them: ownership, lookup,
 * activation, transforms and cloning. A parent owns its children and an object owns its
 * components, while links upwards are plain pointers. Changes to the tree or to active flags are
 * reported to the scene, which is told of an activation only once it is loaded. Sizes and world
 * matrices are worked out from the ancestors at each call, so nothing has to be invalidated when a
 * parent moves. Cloning first copies a whole subtree, then redirects its references, and only then
 * shows it.
 */
#include "engine/core/object.hpp"
#include "engine/core/log.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <atomic>

#include <glm/gtc/matrix_transform.hpp>
#include <fmt/format.h>

#include "engine/core/scene.hpp"

namespace qz {

// ---- Euler angles ----

float wrap_degrees(float deg) {
  // fmod keeps the sign of its input: -90 stays -90 and becomes 270 below, while 450 becomes 90.
  float d = std::fmod(deg, 360.0f);
  if (d < 0) d += 360.0f;
  // fmod can leave 360 after adding to a tiny negative value
  if (d >= 360.0f) d -= 360.0f;
  // snap values within float noise of a whole turn back to 0
  if (d > 359.9999f) d = 0.0f;
  return d;
}

Quat quat_from_euler(Vec3 deg) {
  Vec3 r = glm::radians(deg);
  Quat qx = glm::angleAxis(r.x, Vec3(1, 0, 0));
  Quat qy = glm::angleAxis(r.y, Vec3(0, 1, 0));
  Quat qz_ = glm::angleAxis(r.z, Vec3(0, 0, 1));
  // z first, then x, then y (applied right to left)
  return glm::normalize(qy * qx * qz_);
}

// x comes from asin and so lies within 90 degrees of 0 before wrapping. Other inputs come back as
// an equal rotation with other angles: (100, 0, 0) returns as about (80, 180, 180).
Vec3 euler_from_quat(Quat q) {
  q = glm::normalize(q);
  // Rotation matrix of q = Ry * Rx * Rz; decompose.
  glm::mat3 m = glm::mat3_cast(q);
  // m[col][row]
  float sx = -m[2][1];  // -(row1,col2)
  // Rounding can push the value just past 1, where asin gives NaN.
  sx = std::max(-1.0f, std::min(1.0f, sx));
  float x = std::asin(sx);
  float y, z;
  // Within about 0.26 degrees of x = 90 or -90 the cosine of x nears 0, and both atan2 calls would
  // work on noise.
  if (std::fabs(sx) < 0.99999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // gimbal lock: put everything into y
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  Vec3 deg = glm::degrees(Vec3(x, y, z));
  return Vec3(wrap_degrees(deg.x), wrap_degrees(deg.y), wrap_degrees(deg.z));
}

// ---- the block pool ----

#if !defined(__SANITIZE_ADDRESS__)
namespace {
// Size classes of 16 bytes up to 1 KiB, cut from 64 KiB slabs; a freed block waits for the next
// of its size. Slabs stay for the process and are reachable from the pool, which is never
// destroyed: objects may be freed during the static destruction at exit.
class BlockPool {
 public:
  static constexpr size_t kStep = 16, kMax = 1024, kSlab = 64 * 1024;
  void* take(size_t n) {
    // give() makes the same test, so a block has to be returned with the size it was taken with.
    // Both then agree on the heap or on the size class.
    if (n > kMax || n == 0) return ::operator new(n);
    // Rounds up to whole steps: 40 bytes fall in class 3, which is 48 bytes. Classes run from 1 to
    // 64; slot 0 of free_ stays unused.
    size_t c = (n + kStep - 1) / kStep;
    Lock lock(busy_);
    if (Free* f = free_[c]) {
      free_[c] = f->next;
      return f;
    }
    size_t bytes = c * kStep;
    // The tail of the old slab is too short for this request and is left unused.
    if (left_ < bytes) {
      slabs_.push_back(static_cast<char*>(::operator new(kSlab)));
      next_ = slabs_.back();
      left_ = kSlab;
    }
    void* p = next_;
    // Whole steps of 16 keep the blocks as well aligned as the start of the slab, up to 16 bytes.
    next_ += bytes;
    left_ -= bytes;
    return p;
  }
  void give(void* p, size_t n) noexcept {
    if (!p) return;
    if (n > kMax || n == 0) {
      ::operator delete(p);
      return;
    }
    size_t c = (n + kStep - 1) / kStep;
    Lock lock(busy_);
    auto* f = static_cast<Free*>(p);
    f->next = free_[c];
    free_[c] = f;
  }

 private:
  // The link lies in the freed block itself, so a free list needs no memory of its own; the
  // smallest class has room for a pointer.
  struct Free {
    Free* next;
  };
  // held for a few instructions, by the scene's thread nearly always: a spin, not a mutex
  struct Lock {
    std::atomic_flag& f;
    explicit Lock(std::atomic_flag& flag) : f(flag) {
      while (f.test_and_set(std::memory_order_acquire)) {
      }
    }
    // The release pairs with the acquire above, so the next holder sees the finished list changes.
    ~Lock() { f.clear(std::memory_order_release); }
  };
  std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
  Free* free_[kMax / kStep + 1] = {};
  std::vector<char*> slabs_;
  char* next_ = nullptr;
  size_t left_ = 0;
};

BlockPool& block_pool() {
  static BlockPool* pool = new BlockPool;
  return *pool;
}
}  // namespace

void* FromBlockPool::operator new(std::size_t n) { return block_pool().take(n); }
// Through a virtual destructor the language passes the size of the complete object here, which
// matches the size given to operator new.
void FromBlockPool::operator delete(void* p, std::size_t n) noexcept { block_pool().give(p, n); }
#endif

// ---- Component ----

Component::~Component() = default;

Component::Extras& Component::extras() {
  // Made at first use, so a component without fields or handlers carries just the empty pointer.
  if (!extras_) extras_ = std::make_unique<Extras>();
  return *extras_;
}

const std::map<std::string, Component::Field>& Component::fields() const {
  // A shared empty map lets this const read answer without creating the extras.
  static const std::map<std::string, Field> none;
  return extras_ ? extras_->fields : none;
}

// Needs object_, which attach() and clone_node() set after construction, so a component's
// constructor must not call this.
Scene& Component::scene() const { return object_->scene(); }

void Component::set_enabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  object_->scene().component_enabled(*this, on);
}

bool Component::active_and_enabled() const {
  return enabled_ && object_ && !object_->destroyed() && object_->active_in_scene();
}

void Component::on_message(std::string name, std::function<void(const MsgArg&)> fn) {
  // A second handler under the same name replaces the first.
  extras().messages[std::move(name)] = std::move(fn);
}

// True means that a handler was found and called, whatever it did with the message.
bool Component::handle_message(const std::string& name, const MsgArg& arg) {
  if (!extras_) return false;
  auto it = extras_->messages.find(name);
  if (it == extras_->messages.end()) return false;
  auto fn = it->second;  // the handler may replace itself
  fn(arg);
  return true;
}

// The component is recorded as the routine's owner, by which stop_all() finds it.
RoutineId Component::start(Routine r) { return scene().start_routine(this, std::move(r)); }
void Component::stop(RoutineId id) {
  if (id) scene().stop_routine(id);
}
void Component::stop_all() { scene().stop_routines_of(this); }
bool Component::running(RoutineId id) const { return id && scene().routine_running(id); }

// The field of that name, empty; made in place (a list's rows each register theirs).
Component::Field& Component::fresh_field(std::string name) {
  auto [it, added] = extras().fields.try_emplace(std::move(name));
  // A name registered again is reset as a whole, so no old getter or setter survives next to the
  // new one.
  if (!added) it->second = Field();
  return it->second;
}

void Component::scalar(std::string name, const int& v) {
  // The getter keeps the address, not the value: it reports the current state at each call, and
  // the variable has to outlive the registration.
  const int* p = &v;
  fresh_field(std::move(name)).scalar = [p]() { return std::optional<std::string>(std::to_string(*p)); };
}
void Component::scalar(std::string name, const float& v) {
  const float* p = &v;
  fresh_field(std::move(name)).scalar = [p]() {
    return std::optional<std::string>(fmt::format("{:.3f}", *p));
  };
}
void Component::scalar(std::string name, const bool& v) {
  const bool* p = &v;
  fresh_field(std::move(name)).scalar = [p]() { return std::optional<std::string>(*p ? "true" : "false"); };
}
void Component::scalar(std::string name, const std::string& v) {
  const std::string* p = &v;
  fresh_field(std::move(name)).scalar = [p]() { return std::optional<std::string>(*p); };
}
void Component::scalar(std::string name, std::function<std::string()> fn) {
  Field f;
  f.scalar = [fn = std::move(fn)]() { return std::optional<std::string>(fn()); };
  extras().fields[std::move(name)] = std::move(f);
}

bool Component::bind(const std::string& name, Object* o) {
  // extras() creates the storage if needed, which is why the next line may use extras_ without a
  // test.
  auto it = extras().fields.find(name);
  // A field registered as a scalar or as a list has no set_one and is refused like an unknown
  // name.
  if (it == extras_->fields.end() || !it->second.set_one) {
    log_warn(std::string("scene: ") + type_name() + " has no field " + name);
    return false;
  }
  if (!it->second.set_one(o)) {
    log_warn(std::string("scene: ") + type_name() + "." + name + ": object " + (o ? o->name : "-") +
             " lacks the component");
    return false;
  }
  return true;
}

bool Component::bind(const std::string& name, const std::vector<Object*>& list) {
  auto it = extras().fields.find(name);
  if (it == extras_->fields.end() || !it->second.set_list) {
    log_warn(std::string("scene: ") + type_name() + " has no list field " + name);
    return false;
  }
  if (!it->second.set_list(list)) {
    log_warn(std::string("scene: ") + type_name() + "." + name + ": an object lacks the component");
    return false;
  }
  return true;
}

const Component::Field* Component::find_field(const std::string& name) const {
  if (!extras_) return nullptr;
  auto it = extras_->fields.find(name);
  // The pointer stays good while further names are registered, since std::map does not move its
  // entries.
  return it == extras_->fields.end() ? nullptr : &it->second;
}

// ---- Object ----

Object::Object(Scene& scene, std::string n, bool ui) : name(std::move(n)), scene_(&scene), ui_(ui) {}

Object::~Object() = default;

int Object::sibling_index() const {
  // A root has no siblings and counts as 0; -1 means that the parent's list does not hold this
  // object.
  if (!parent_) return 0;
  for (size_t i = 0; i < parent_->children_.size(); ++i)
    if (parent_->children_[i].get() == this) return static_cast<int>(i);
  return -1;
}

void Object::set_sibling_index(int index) {
  if (!parent_) return;
  auto& v = parent_->children_;
  int cur = sibling_index();
  if (cur < 0) return;
  auto mine = std::move(v[static_cast<size_t>(cur)]);
  v.erase(v.begin() + cur);
  // The index refers to the list without this object: in A, B, C, moving A to 1 gives B, A, C. A
  // negative or too large index means the end.
  if (index < 0 || static_cast<size_t>(index) > v.size()) index = static_cast<int>(v.size());
  v.insert(v.begin() + index, std::move(mine));
  scene_->tree_reordered();
}

bool Object::is_ancestor_of(const Object* o) const {
  // Starts at the object itself, so an object counts as its own ancestor; set_parent() relies on
  // this to refuse itself.
  for (; o; o = o->parent_)
    if (o == this) return true;
  return false;
}

std::string Object::path() const {
  if (!parent_) return name;
  std::string p = parent_->path();
  // A root with an empty name adds no leading slash.
  return p.empty() ? name : p + "/" + name;
}

Object& Object::add_child(std::string child_name) {
  // The child takes over the parent's kind, UI or 3D; add_child_3d() is the way to leave the UI
  // kind.
  auto o = std::make_unique<Object>(*scene_, std::move(child_name), ui_);
  o->parent_ = this;
  Object& ref = *o;
  children_.push_back(std::move(o));
  // Called once the child is in the list, so that whatever runs on activation finds it in the
  // tree.
  if (scene_->loaded() && ref.active_in_scene()) scene_->activated(ref);
  return ref;
}

Object& Object::add_child_3d(std::string child_name) {
  auto o = std::make_unique<Object>(*scene_, std::move(child_name), false);
  o->parent_ = this;
  Object& ref = *o;
  children_.push_back(std::move(o));
  if (scene_->loaded() && ref.active_in_scene()) scene_->activated(ref);
  return ref;
}

void Object::set_parent(Object* np) {
  // Moving an object below itself would cut the subtree off from the root and leave it owning
  // itself, so that is refused, as are roots and a null parent.
  if (!parent_ || !np || np == parent_ || is_ancestor_of(np)) return;
  // Taken before the move, to compare with the state under the new parent. Only a real change is
  // reported.
  bool was = active_in_scene();
  auto& v = parent_->children_;
  int idx = sibling_index();
  auto mine = std::move(v[static_cast<size_t>(idx)]);
  v.erase(v.begin() + idx);
  // pos_, rotation and scale stay as they are, so the object's place in the world can change with
  // the parent.
  parent_ = np;
  np->children_.push_back(std::move(mine));
  scene_->tree_reordered();
  bool now = active_in_scene();
  if (scene_->loaded()) {
    if (was && !now) scene_->deactivated(*this);
    if (!was && now) scene_->activated(*this);
  }
}

bool Object::active_in_scene() const {
  for (const Object* o = this; o; o = o->parent_)
    if (!o->active_ || o->destroyed_) return false;
  return true;
}

void Object::set_active(bool on) {
  if (on == active_) return;
  bool parent_active = !parent_ || parent_->active_in_scene();
  if (destroyed_) return;
  active_ = on;
  // Below an inactive parent the flag is just stored; it takes effect when the ancestors become
  // active.
  if (!parent_active || !scene_->loaded()) return;
  if (on)
    scene_->activated(*this);
  else
    scene_->deactivated(*this);
}

Object* Object::find_one(std::string_view n) const {
  for (auto& c : children_)
    if (!c->destroyed_ && c->name == n) return c.get();
  return nullptr;
}

Object* Object::find(std::string_view path) const {
  const Object* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    // Empty parts are skipped, so "a//b/" finds the same as "a/b", and an empty path returns this
    // object.
    if (!part.empty()) {
      cur = cur->find_one(part);
      if (!cur) return nullptr;
    }
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return const_cast<Object*>(cur);
}

Object* Object::find_deep(std::string_view n) const {
  for (auto& c : children_) {
    if (c->destroyed_) continue;
    if (c->name == n) return c.get();
    // Searches a child's whole subtree before the next sibling, so a deep match under the first
    // child wins over a direct second child.
    if (Object* f = c->find_deep(n)) return f;
  }
  return nullptr;
}

Component* Object::component_by_type(std::string_view type) const {
  for (auto& c : components_)
    if (type == c->type_name()) return c.get();
  return nullptr;
}

void Object::attach(std::unique_ptr<Component> c) {
  // On an object that is not live yet the component is just stored, and no hook runs here.
  c->object_ = this;
  Component* raw = c.get();
  components_.push_back(std::move(c));
  // A component added to a live, active object is created and shown at once.
  if (scene_->loaded() && created_ && active_in_scene()) {
    raw->created_ = true;
    raw->on_create();
    // Asked again because on_create() may have disabled the component or deactivated the object.
    if (raw->enabled_ && active_in_scene()) {
      raw->shown_ = true;
      raw->on_show();
      scene_->component_enabled(*raw, true);
    }
  }
}

bool Object::send_upwards(const std::string& msg, const MsgArg& arg) {
  bool any = false;
  for (Object* o = this; o; o = o->parent_) {
    // copy: a handler may add components
    std::vector<Component*> comps;
    for (auto& c : o->components_) comps.push_back(c.get());
    // The call stands left of the "or", so it still runs once a handler has answered. The message
    // goes up to the root and does not stop at the first taker.
    for (Component* c : comps) any = c->handle_message(msg, arg) || any;
  }
  return any;
}

// ---- transform ----

static Vec2 parent_size(const Object& o) {
  const Object* p = o.parent();
  // Below a 3D parent, or at the root, anchors have no area to span, so the size counts as zero.
  if (p && p->is_ui()) return p->size();
  return Vec2(0, 0);
}

Vec2 Object::size() const {
  // both anchors at one point: the parent's size does not count, and its ancestors need not be
  // asked for theirs (a list measures a thousand rows)
  // (plus zero as the sum with a zero span gives: no negative zero)
  if (ui_ && rect_.anchor_min == rect_.anchor_max) return rect_.size_delta + Vec2(0.0f);
  return size_in(parent_size(*this));
}

Vec2 Object::size_in(Vec2 ps) const {
  if (!ui_) return Vec2(0, 0);
  // With anchors 0 and 1, a size_delta of -20 and a parent 300 wide, the width is 280.
  return rect_.size_delta + ps * (rect_.anchor_max - rect_.anchor_min);
}

void Object::set_size(Vec2 s) {
  Vec2 ps = parent_size(*this);
  // The inverse of size_in(): only size_delta changes, so a stretched object still follows later
  // changes of its parent's size.
  rect_.size_delta = s - ps * (rect_.anchor_max - rect_.anchor_min);
}

void Object::stretch(float l, float b, float r, float t) {
  // keep the pivot's place consistent with the margins
  rect_.anchor_min = Vec2(0, 0);
  rect_.anchor_max = Vec2(1, 1);
  rect_.size_delta = Vec2(-(l + r), -(b + t));
  Vec2 piv = rect_.pivot;
  // Left 10, right 30 and a central pivot give -10. In a parent 200 wide the object is 160 wide
  // with its centre at 90, and so runs from 10 to 170.
  pos_.x = l * (1 - piv.x) - r * piv.x;
  pos_.y = b * (1 - piv.y) - t * piv.y;
}

// Offset from the parent's pivot to this object's anchor reference point, in parent units.
static Vec2 anchor_offset_in(const Object& o, Vec2 ps) {
  const Object* p = o.parent();
  if (!p || !p->is_ui() || !o.is_ui()) return Vec2(0, 0);
  const RectData& r = o.rect();
  // For spread anchors the reference point lies between them at the object's own pivot fraction.
  // Both anchors at 1 in a parent 200 wide with a central pivot give an offset of 100.
  Vec2 anchor = r.anchor_min + (r.anchor_max - r.anchor_min) * r.pivot;
  return (anchor - p->rect().pivot) * ps;
}

static Vec2 anchor_offset(const Object& o) {
  const Object* p = o.parent();
  // Tested before the parent is asked for its size, which may lead up through its ancestors.
  if (!p || !p->is_ui() || !o.is_ui()) return Vec2(0, 0);
  return anchor_offset_in(o, p->size());
}

Vec3 Object::local_position() const {
  if (!ui_) return pos_;
  Vec2 off = anchor_offset(*this);
  // In the UI pos_ is relative to the anchor reference point; adding the offset makes it relative
  // to the parent's pivot.
  return Vec3(pos_.x + off.x, pos_.y + off.y, pos_.z);
}

void Object::set_local_position(Vec3 p) {
  if (!ui_) {
    pos_ = p;
    return;
  }
  Vec2 off = anchor_offset(*this);
  pos_ = Vec3(p.x - off.x, p.y - off.y, p.z);
}

Mat4 Object::local_matrix() const {
  const Object* p = parent_;
  return local_matrix_in(p && p->is_ui() ? p->size() : Vec2(0, 0));
}

// translate * rotate * scale, written out: the draw walk makes one per object per frame
Mat4 Object::local_matrix_in(Vec2 ps) const {
  Vec3 t = pos_;
  if (ui_) {
    Vec2 off = anchor_offset_in(*this, ps);
    t.x += off.x;
    t.y += off.y;
  }
  Mat4 m(1.0f);
  // Without a rotation the matrix needs just its diagonal, which saves the conversion.
  if (rot_.w != 1.0f || rot_.x != 0.0f || rot_.y != 0.0f || rot_.z != 0.0f) {
    glm::mat3 r = glm::mat3_cast(rot_);
    // Scaling whole columns puts the scale before the rotation, along the object's own axes.
    m[0] = Vec4(r[0] * scale_.x, 0.0f);
    m[1] = Vec4(r[1] * scale_.y, 0.0f);
    m[2] = Vec4(r[2] * scale_.z, 0.0f);
  } else {
    m[0][0] = scale_.x;
    m[1][1] = scale_.y;
    m[2][2] = scale_.z;
  }
  m[3] = Vec4(t, 1.0f);
  return m;
}

Mat4 Object::world_matrix() const {
  if (!parent_) return local_matrix();
  return parent_->world_matrix() * local_matrix();
}

Vec3 Object::position() const {
  if (!parent_) return local_position();
  return Vec3(parent_->world_matrix() * Vec4(local_position(), 1.0f));
}

void Object::set_position(Vec3 world) {
  if (!parent_) {
    set_local_position(world);
    return;
  }
  // Needs a parent matrix that can be inverted, so no ancestor may have a zero scale.
  Mat4 inv = glm::inverse(parent_->world_matrix());
  set_local_position(Vec3(inv * Vec4(world, 1.0f)));
}

Quat Object::rotation() const {
  if (!parent_) return rot_;
  return glm::normalize(parent_->rotation() * rot_);
}

void Object::set_rotation(Quat world) {
  if (!parent_) {
    set_local_rotation(world);
    return;
  }
  // Undoes the parent's rotation first, so that rotation() then gives back the requested value.
  set_local_rotation(glm::inverse(parent_->rotation()) * world);
}

Vec3 Object::lossy_scale() const {
  Vec3 s = scale_;
  // Multiplies axis by axis and ignores rotations, so it is exact only where no rotation between
  // the levels mixes unequal scales.
  for (const Object* o = parent_; o; o = o->parent_) s *= o->scale_;
  return s;
}

Vec3 Object::forward() const { return glm::normalize(rotation() * Vec3(0, 0, 1)); }
Vec3 Object::right() const { return glm::normalize(rotation() * Vec3(1, 0, 0)); }
Vec3 Object::up() const { return glm::normalize(rotation() * Vec3(0, 1, 0)); }

void Object::world_corners(Vec3 out[4]) const {
  Vec2 s = size();
  // The pivot is the local origin: a width of 100 with pivot 0.5 runs from -50 to 50.
  Vec2 lo = -rect_.pivot * s;
  Vec2 hi = (Vec2(1, 1) - rect_.pivot) * s;
  Mat4 m = world_matrix();
  // The corners go round the rect: low x and low y, then high y, then both high, then high x and
  // low y.
  out[0] = Vec3(m * Vec4(lo.x, lo.y, 0, 1));
  out[1] = Vec3(m * Vec4(lo.x, hi.y, 0, 1));
  out[2] = Vec3(m * Vec4(hi.x, hi.y, 0, 1));
  out[3] = Vec3(m * Vec4(hi.x, lo.y, 0, 1));
}

bool Object::contains_canvas_point(Vec2 p) const {
  Mat4 m = world_matrix();
  // a zero scale collapses the rect: nothing can be inside
  float det = glm::determinant(glm::mat3(m));
  if (std::fabs(det) < 1e-12f) return false;
  // The point is taken into the object's own space, so rotation and scale need no special care.
  // Points on the edge count as inside.
  Vec4 l = glm::inverse(m) * Vec4(p.x, p.y, 0, 1);
  Vec2 s = size();
  Vec2 lo = -rect_.pivot * s;
  Vec2 hi = (Vec2(1, 1) - rect_.pivot) * s;
  return l.x >= lo.x && l.x <= hi.x && l.y >= lo.y && l.y <= hi.y;
}

// One object of a cloned subtree and, depth-first, its children; `pairs` gets each source with
// its copy, in the order they were made.
Object& Object::clone_node(const Object& src, Object& dst_parent,
                           std::vector<std::pair<const Object*, Object*>>& pairs) const {
  auto o = std::make_unique<Object>(*scene_, src.name, src.ui_);
  o->parent_ = &dst_parent;
  o->tag = src.tag;
  o->active_ = src.active_;
  o->rect_ = src.rect_;
  o->pos_ = src.pos_;
  o->rot_ = src.rot_;
  o->scale_ = src.scale_;
  Object& ref = *o;
  dst_parent.children_.push_back(std::move(o));
  pairs.emplace_back(&src, &ref);
  ref.components_.reserve(src.components_.size());
  for (auto& c : src.components_) {
    auto cc = c->clone();
    // A component whose clone() returns null is left out of the copy.
    if (!cc) continue;
    // Set directly rather than through attach(), so no hook runs while the copy is half built.
    cc->object_ = &ref;
    cc->enabled_ = c->enabled_;
    ref.components_.push_back(std::move(cc));
  }
  ref.children_.reserve(src.children_.size());
  for (auto& ch : src.children_)
    if (!ch->destroyed_) clone_node(*ch, ref, pairs);
  return ref;
}

Object& Object::clone_into(Object& parent, bool show) const {
  // the scene's list, taken for this clone (a clone within a remap makes its own)
  std::vector<std::pair<const Object*, Object*>> pairs = std::move(scene_->clone_pairs_);
  pairs.clear();
  Object& top = clone_node(*this, parent, pairs);
  // a template's subtree is a few objects: a walk of the pairs beats a hash map
  std::function<Object*(const Object*)> map = [&pairs](const Object* o) -> Object* {
    for (auto& [s, d] : pairs)
      if (s == o) return d;
    // An object outside the subtree maps to itself, by which references to it stay unchanged.
    return const_cast<Object*>(o);
  };
  // A second pass, because a component may refer to an object that was copied after it.
  for (auto& [s, d] : pairs)
    for (auto& c : d->components_) c->remap(map);
  scene_->clone_pairs_ = std::move(pairs);
  // Comes last, so the hooks of the copy already see its own objects and not those of the source.
  if (show && scene_->loaded() && top.active_in_scene()) scene_->activated(top);
  return top;
}

}  // namespace qz
