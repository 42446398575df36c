#pragma once
// A component's members, listed once, for copying templates: the copy and the pointing of the
// copy's references into the copied subtree both walk the same list, so neither can miss a
// member the other knows.
//
// A copyable component lists every data member of its own in one static function, its base's
// first:
//
//   template <class L> static void members(L& list) {
//     Base::members(list);
//     list.copy(&Me::size, &Me::handle_rect);    // what a copy takes over
//     list.keep(&Me::handlers, &Me::cache_);     // what a copy starts without
//   }
//
// and says QZ_COPIED_MEMBERS(Me) in its class. Among the copied members, a pointer to an object
// or to a component is pointed at its copy when it lies inside the copied subtree. A test
// (component_members_test) checks that each widget's list names every member its constructor
// writes, so a member added later without a decision fails it.
#include <functional>
#include <memory>
#include <type_traits>
#include <typeinfo>

#include "engine/core/object.hpp"

namespace qz {

using RemapFn = std::function<Object*(const Object*)>;

// The copy of a component that lives on an object inside a cloned subtree: the same position
// among the components of the same type on the mapped object. Outside references stay.
template <class T>
T* remap_component(T* c, const RemapFn& map) {
  if (!c) return nullptr;
  const Object& src = c->object();
  Object* dst = map(&src);
  if (!dst || dst == &src) return c;
  const Component& cref = *c;
  const std::type_info& type = typeid(cref);
  int k = 0;
  for (auto& x : src.components()) {
    if (x.get() == c) break;
    const Component& xr = *x;
    if (typeid(xr) == type) ++k;
  }
  for (auto& x : dst->components()) {
    const Component& xr = *x;
    if (typeid(xr) == type && k-- == 0) return dynamic_cast<T*>(x.get());
  }
  return nullptr;
}

inline Object* remap_object(Object* o, const RemapFn& map) { return o ? map(o) : nullptr; }

namespace member_lists {

template <class T>
struct Copy {
  const T& from;
  T& to;
  template <class... P>
  void copy(P... p) {
    ((to.*p = from.*p), ...);
  }
  template <class... P>
  void keep(P...) {}
};

template <class T>
struct Remap {
  T& self;
  const RemapFn& map;
  template <class M>
  void one(M& m) {
    if constexpr (std::is_same_v<M, Object*>)
      m = remap_object(m, map);
    else if constexpr (std::is_pointer_v<M> && std::is_base_of_v<Component, std::remove_pointer_t<M>>)
      m = remap_component(m, map);
  }
  template <class... P>
  void copy(P... p) {
    (one(self.*p), ...);
  }
  template <class... P>
  void keep(P...) {}
};

}  // namespace member_lists

// A new T with the listed members copied from `from` (the rest as a new T starts them).
template <class T>
std::unique_ptr<T> clone_members(const T& from) {
  auto c = std::make_unique<T>();
  member_lists::Copy<T> list{from, *c};
  T::members(list);
  return c;
}

// The copied references pointed into the copied subtree.
template <class T>
void remap_members(T& self, const RemapFn& map) {
  member_lists::Remap<T> list{self, map};
  T::members(list);
}

// A component whose copy is exactly its listed members.
#define QZ_COPIED_MEMBERS(Name)                                                            \
 public:                                                                                   \
  std::unique_ptr<Component> clone() const override { return ::qz::clone_members(*this); } \
  void remap(const ::qz::RemapFn& map) override { ::qz::remap_members(*this, map); }

}  // namespace qz
