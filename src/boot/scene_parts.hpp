#pragma once
// What both halves of the 730K screen do with parts the scene may lack: ask for a widget, show
// or hide, and do nothing where the part is missing.
#include "engine/core/object.hpp"

namespace qz::boot_parts {

template <class T>
T* widget(Object* o) {
  return o ? o->get<T>() : nullptr;
}

inline void show(Object* o, bool on) {
  if (o) o->set_active(on);
}

}  // namespace qz::boot_parts
