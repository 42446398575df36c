/*
 * Turns a press of the Button on the same object into one of the actions picked by BtnType, with
 * the listener attached on the first frame.
 */
#include "shell/button_action.hpp"
#include "engine/core/log.hpp"

#include <cstdio>

namespace qz {

namespace {
std::string sprite_name(const std::shared_ptr<Sprite>& s) { return s ? s->name : std::string(); }
}  // namespace

ButtonAction::ButtonAction() {
  field("btn", btn);
  field("activeObj", activeObj);
  scalar("BtnType", [this] { return std::to_string(static_cast<int32_t>(BtnType)); });
}

void ButtonAction::on_first_frame() {
  btn = object().get<Button>();
  if (btn) btn->add_listener([this] { BtnControll(); });
}

void ButtonAction::BtnControll() {
  switch (BtnType) {
    case btnType::cancel:
      if (activeObj) activeObj->set_active(false);
      break;
    case btnType::changeImg: {
      // The button's target is swapped when it is an Image, else the Image on this object; with
      // neither, the press does nothing.
      Image* img = btn ? dynamic_cast<Image*>(btn->target) : nullptr;
      if (!img) img = object().get<Image>();
      if (!img) break;
      // compared by name: a copy of the same picture counts as the same
      std::string current = sprite_name(img->sprite);
      log_debug(current + "----" + sprite_name(sp_close));
      // A picture that is neither of the two goes to sp_close first, and to sp_open on the next
      // press.
      img->set_sprite(current == sprite_name(sp_close) ? sp_open : sp_close);
      break;
    }
    case btnType::save:
      break;
  }
}

}  // namespace qz
