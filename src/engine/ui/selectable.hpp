#pragma once
// What a pointer presses and the keyboard can reach: the base of buttons, toggles, sliders, scroll
// bars and fields.
#include <functional>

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
  void remap(const std::function<Object*(const Object*)>& map) override;

 protected:
  void copy_selectable(Selectable& to) const;
};

}  // namespace qz
