#pragma once
// Objects, components and their lifecycle.
#include <functional>
#include <cstddef>
#include <map>
#include <new>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <variant>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/routine.hpp"

namespace qz {

class Scene;
class Object;
class Component;
struct KeyEvent;

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  bool operator==(const Color&) const = default;
};

// The argument of an upward message.
using MsgArg = std::variant<std::monostate, int, float, std::string>;

// Euler angles in degrees; the rotation turns about z, then x, then y.
Quat quat_from_euler(Vec3 deg);
Vec3 euler_from_quat(Quat q);  // each angle in [0, 360)
float wrap_degrees(float deg);  // into [0, 360)

// Rectangle data of a UI object, as in anchored layouts: the size follows the parent's rect
// between the two anchors, plus size_delta; the position is the pivot's offset from the anchor
// reference point.
struct RectData {
  Vec2 anchor_min{0.5f, 0.5f};
  Vec2 anchor_max{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 size_delta{100.0f, 100.0f};
};

// Objects and components come from the scene's block pool (object.cpp): a list of a thousand
// rows makes ten thousand of them. A sanitized build gives each its own allocation, to check them.
struct FromBlockPool {
#if !defined(__SANITIZE_ADDRESS__)
  static void* operator new(std::size_t n);
  static void operator delete(void* p, std::size_t n) noexcept;
  static void* operator new(std::size_t n, std::align_val_t a) { return ::operator new(n, a); }
  static void operator delete(void* p, std::size_t n, std::align_val_t a) noexcept { ::operator delete(p, n, a); }
#endif
};

class Component : public FromBlockPool {
 public:
  virtual ~Component();
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  virtual const char* type_name() const = 0;
  // Deep copy onto another object (templates). Components that cannot be copied return null.
  virtual std::unique_ptr<Component> clone() const { return nullptr; }
  // After a deep copy: point references to objects inside the copied subtree at their copies.
  virtual void remap(const std::function<Object*(const Object*)>& /*map*/) {}

  Object& object() const { return *object_; }
  Scene& scene() const;
  bool enabled() const { return enabled_; }
  void set_enabled(bool on);
  bool active_and_enabled() const;
  bool created() const { return created_; }

  // Upward messages: a handler that runs when this component's object, or a descendant,
  // sends `name` upwards.
  void on_message(std::string name, std::function<void(const MsgArg&)> fn);
  bool handle_message(const std::string& name, const MsgArg& arg);

  // Timed routines.
  RoutineId start(Routine r);
  void stop(RoutineId id);
  void stop_all();
  bool running(RoutineId id) const;

  // Scene fields: documented names bound by the screen builders and read by the runner.
  struct Field {
    std::function<bool(Object*)> set_one;
    std::function<bool(const std::vector<Object*>&)> set_list;
    std::function<std::vector<Object*>()> objects;      // the object(s) the field refers to
    std::function<std::optional<std::string>()> scalar;  // registered read-only scalars
  };
  template <class T>
  void field(std::string name, T*& slot);
  template <class T>
  void field(std::string name, std::vector<T*>& slot);
  void scalar(std::string name, const int& v);
  void scalar(std::string name, const float& v);
  void scalar(std::string name, const bool& v);
  void scalar(std::string name, const std::string& v);
  void scalar(std::string name, std::function<std::string()> fn);
  bool bind(const std::string& name, Object* o);
  bool bind(const std::string& name, const std::vector<Object*>& list);
  const std::map<std::string, Field>& fields() const;
  // Virtual for a component that registers its read-only scalars only when first asked.
  virtual const Field* find_field(const std::string& name) const;

  // Pointer input, for widgets and screen controls. Positions are screen pixels, origin at the
  // bottom-left, y up.
  struct Pointer {
    int id = 0;
    Vec2 position{0, 0};
    Vec2 press_position{0, 0};
    Vec2 delta{0, 0};
    bool shift = false;  // at a press
  };
  virtual bool wants_press() const { return false; }
  virtual bool wants_drag() const { return false; }
  virtual void on_pointer_down(const Pointer&) {}
  virtual void on_pointer_up(const Pointer&) {}
  virtual void on_click(const Pointer&) {}
  virtual void on_begin_drag(const Pointer&) {}
  virtual void on_drag(const Pointer&) {}
  virtual void on_end_drag(const Pointer&) {}
  // Whether a pointer landing on this component's rect stops there (graphics do).
  virtual bool raycast_target() const { return false; }
  // A key the focused input field did not take. Active, enabled components are asked topmost
  // in draw order first; returning true ends the key's delivery.
  virtual bool on_key(const KeyEvent&) { return false; }

 protected:
  friend class Scene;
  friend class Object;
  virtual void on_create() {}
  virtual void on_show() {}
  virtual void on_first_frame() {}
  // The base step does nothing and says so: the scene stops asking a component that has no
  // per-frame step of its own (a long list's rows cost nothing a frame).
  virtual void on_frame(float /*dt*/) { no_frame_step_ = true; }
  virtual void on_hide() {}
  virtual void on_destroy() {}

 private:
  Object* object_ = nullptr;
  bool enabled_ = true;
  Field& fresh_field(std::string name);

  bool created_ = false;
  bool shown_ = false;       // its shown step ran more recently than its hidden step
  bool started_ = false;     // first-frame step done
  bool no_frame_step_ = false;  // on_frame is the base one
  bool start_queued_ = false;
  // Handlers and fields, which few components have, made with the first one: a long list's
  // rows are thousands of components.
  struct Extras {
    std::unordered_map<std::string, std::function<void(const MsgArg&)>> messages;
    std::map<std::string, Field> fields;
  };
  Extras& extras();
  std::unique_ptr<Extras> extras_;
};

// kTypeName is one array per class (an inline variable), so its address names the type in
// every translation unit and module; equal string literals need not share an address
#define QZ_COMPONENT(Name)                                  \
 public:                                                    \
  static constexpr char kTypeName[] = #Name;                \
  const char* type_name() const override { return kTypeName; }
// For a class whose C++ name says what it is while the scene, the scripts and stored takes know
// it by an older name: that name stays the type name, as a string.
#define QZ_COMPONENT_NAMED(SceneName)                        \
 public:                                                    \
  static constexpr char kTypeName[] = SceneName;            \
  const char* type_name() const override { return kTypeName; }

class Object : public FromBlockPool {
 public:
  Object(Scene& scene, std::string name, bool ui);
  ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  std::string name;
  // Free-form tag, used by ray casts ("map").
  std::string tag;

  Scene& scene() const { return *scene_; }
  Object* parent() const { return parent_; }
  const std::vector<std::unique_ptr<Object>>& children() const { return children_; }
  Object* child(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
  size_t child_count() const { return children_.size(); }
  int sibling_index() const;
  void set_sibling_index(int index);
  bool is_ancestor_of(const Object* o) const;
  std::string path() const;  // names from the root, "/"-separated

  // A new, active child at the end of the children. UI children of UI objects are UI objects.
  Object& add_child(std::string child_name);
  Object& add_child_3d(std::string child_name);
  // Moves this object under another parent (keeping its local values).
  void set_parent(Object* new_parent);

  bool active_self() const { return active_; }
  bool active_in_scene() const;
  void set_active(bool on);
  bool destroyed() const { return destroyed_; }

  // Object path below this object: child names separated by "/", first match in sibling order.
  Object* find(std::string_view path) const;
  // First object with that name at any depth below (depth-first, sibling order).
  Object* find_deep(std::string_view child_name) const;

  // Components.
  template <class T, class... A>
  T& add(A&&... args) {
    auto c = std::make_unique<T>(std::forward<A>(args)...);
    T& ref = *c;
    attach(std::move(c));
    return ref;
  }
  template <class T>
  T* get() const {
    for (auto& c : components_)
      if (auto* t = as<T>(c.get())) return t;
    return nullptr;
  }
  // A component as T, or null: the exact type by its type id first (a long list asks its rows
  // for theirs thousands of times), a cast for a base or a derived type.
  template <class T>
  static T* as(Component* c) {
    const Component& r = *c;
    if (typeid(r) == typeid(T)) return static_cast<T*>(c);
    if constexpr (std::is_final_v<T>)
      return nullptr;
    else
      return dynamic_cast<T*>(c);
  }
  // The object itself, then its active descendants depth-first in sibling order.
  template <class T>
  T* get_in_children(bool include_inactive = false) const {
    if (auto* t = get<T>()) return t;
    for (auto& ch : children_) {
      if (!include_inactive && !ch->active_) continue;
      if (auto* t = ch->get_in_children<T>(include_inactive)) return t;
    }
    return nullptr;
  }
  template <class T>
  void get_all_in_children(std::vector<T*>& out, bool include_inactive = false) const {
    for (auto& c : components_)
      if (auto* t = as<T>(c.get())) out.push_back(t);
    for (auto& ch : children_)
      if (include_inactive || ch->active_) ch->get_all_in_children<T>(out, include_inactive);
  }
  template <class T>
  T* get_in_parent() const {
    for (const Object* o = this; o; o = o->parent_)
      if (auto* t = o->get<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  Component* component_by_type(std::string_view type) const;

  // Every component of this object and of each ancestor with a handler of that name runs it,
  // nearest first. Returns whether any handler ran.
  bool send_upwards(const std::string& msg, const MsgArg& arg = {});

  // Transform. UI objects keep their anchored position; 3D objects their local position.
  bool is_ui() const { return ui_; }
  RectData& rect() { return rect_; }
  const RectData& rect() const { return rect_; }
  Vec2 size() const;                 // the rect's size
  void set_size(Vec2 s);             // adjusts size_delta so that size() == s
  Vec2 anchored_position() const { return Vec2(pos_); }
  void set_anchored_position(Vec2 p) { pos_.x = p.x; pos_.y = p.y; }
  void set_anchors(Vec2 min, Vec2 max) { rect_.anchor_min = min; rect_.anchor_max = max; }
  void set_pivot(Vec2 p) { rect_.pivot = p; }
  // Fill the parent with margins (left, bottom, right, top).
  void stretch(float l = 0, float b = 0, float r = 0, float t = 0);

  Vec3 local_position() const;
  void set_local_position(Vec3 p);
  Quat local_rotation() const { return rot_; }
  void set_local_rotation(Quat q) { rot_ = glm::normalize(q); }
  Vec3 local_euler() const { return euler_from_quat(rot_); }
  void set_local_euler(Vec3 deg) { rot_ = quat_from_euler(deg); }
  Vec3 local_scale() const { return scale_; }
  void set_local_scale(Vec3 s) { scale_ = s; }
  // The position as kept (UI: from the anchor reference point, with z), for what compares frames.
  Vec3 kept_position() const { return pos_; }

  Mat4 local_matrix() const;
  Mat4 world_matrix() const;
  // The same for a walk down the tree that already knows the parent's size (size() and
  // local_matrix() ask every ancestor for theirs).
  Vec2 size_in(Vec2 parent_size) const;
  Mat4 local_matrix_in(Vec2 parent_size) const;
  Vec3 position() const;            // world
  void set_position(Vec3 world);
  Quat rotation() const;            // world
  void set_rotation(Quat world);
  Vec3 euler() const { return euler_from_quat(rotation()); }
  void set_euler(Vec3 deg) { set_rotation(quat_from_euler(deg)); }
  Vec3 lossy_scale() const;
  // Rotates about the object's own axes: the current rotation times the Euler rotation.
  void rotate_self(Vec3 deg) { set_local_rotation(rot_ * quat_from_euler(deg)); }
  Vec3 forward() const;
  Vec3 right() const;
  Vec3 up() const;

  // The rect's corners in world (canvas) units: bottom-left, top-left, top-right, bottom-right.
  void world_corners(Vec3 out[4]) const;
  // Whether a canvas point lies inside the rect, through rotation and scale.
  bool contains_canvas_point(Vec2 p) const;

  // Deep copy as the last child of `parent` (templates). show=false leaves the copy's components
  // uncreated: the caller has the scene show it, or an ancestor, once it has made them all (a list
  // of a thousand rows is walked once, not once a row).
  Object& clone_into(Object& parent, bool show = true) const;

 private:
  friend class Scene;
  void attach(std::unique_ptr<Component> c);
  Object* find_one(std::string_view name) const;
  Object& clone_node(const Object& src, Object& dst_parent,
                     std::vector<std::pair<const Object*, Object*>>& pairs) const;

  Scene* scene_;
  Object* parent_ = nullptr;
  std::vector<std::unique_ptr<Object>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  bool active_ = true;
  bool ui_;
  bool destroyed_ = false;
  bool created_ = false;
  RectData rect_;
  Vec3 pos_{0, 0, 0};
  Quat rot_{1, 0, 0, 0};
  Vec3 scale_{1, 1, 1};
};

// ---- field registration templates ----
template <class T>
void Component::field(std::string name, T*& slot) {
  Field& f = fresh_field(std::move(name));
  T** p = &slot;
  f.set_one = [p](Object* o) {
    if (!o) {
      *p = nullptr;
      return true;
    }
    if constexpr (std::is_same_v<T, Object>) {
      *p = o;
      return true;
    } else {
      T* c = o->get<T>();
      if (!c) return false;
      *p = c;
      return true;
    }
  };
  f.objects = [p]() -> std::vector<Object*> {
    if (!*p) return {};
    if constexpr (std::is_same_v<T, Object>)
      return {*p};
    else
      return {&(*p)->object()};
  };
}

template <class T>
void Component::field(std::string name, std::vector<T*>& slot) {
  Field& f = fresh_field(std::move(name));
  std::vector<T*>* p = &slot;
  f.set_list = [p](const std::vector<Object*>& list) {
    std::vector<T*> out;
    for (Object* o : list) {
      if constexpr (std::is_same_v<T, Object>) {
        out.push_back(o);
      } else {
        T* c = o ? o->get<T>() : nullptr;
        if (!c) return false;
        out.push_back(c);
      }
    }
    *p = std::move(out);
    return true;
  };
  f.objects = [p]() {
    std::vector<Object*> out;
    for (T* t : *p) {
      if constexpr (std::is_same_v<T, Object>)
        out.push_back(t);
      else
        out.push_back(t ? &t->object() : nullptr);
    }
    return out;
  };
}

}  // namespace qz
