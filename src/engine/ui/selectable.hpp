#pragma once
// What a pointer presses and the keyboard can reach: the base of buttons, toggles, sliders, scroll
// bars and fields.
#include <functional>

#include "engine/core/component_members.hpp"
#include "engine/core/object.hpp"

namespace qz {

class Graphic;

class Selectable : public Component {
 public:
  bool interactable = true;
  Graphic* target = nullptr;  // tinted while pressed / not interactable
  bool pressed = false;
  bool hovered = false;   // a mouse pointer rests on it (set by the scene; touches never hover)
  bool selected = false;  // it stands for what is chosen now (the current screen, page, item)
  bool tab_stop = false;  // Tab reaches it (a field always): Enter presses it, arrows move a slider
  bool wants_press() const override { return true; }
  bool can_interact() const;
  void on_pointer_down(const Pointer&) override { pressed = true; }
  void on_pointer_up(const Pointer&) override { pressed = false; }
  template <class L>
  static void members(L& list) {
    list.copy(&Selectable::interactable, &Selectable::target, &Selectable::tab_stop);
    list.keep(&Selectable::pressed, &Selectable::hovered, &Selectable::selected);
  }
};

}  // namespace qz
