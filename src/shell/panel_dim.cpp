#include "shell/panel_dim.hpp"

#include <algorithm>
#include <cmath>

#include "shell/screen_router.hpp"

namespace qz {

float panel_openness(const Object& panel) {
  if (!panel.active_in_scene()) return 0.0f;
  Vec3 s = panel.local_scale();
  return std::clamp(std::min(std::fabs(s.x), std::fabs(s.y)), 0.0f, 1.0f);
}

bool open_panel_key(const KeyEvent& k, const std::function<void()>& on_escape) {
  if (k.ctrl && k.key == Key::Q) return false;
  if (k.key == Key::Tab) return false;  // focus moves between the panel's own fields
  if (k.key == Key::Escape && !k.ctrl && on_escape) on_escape();
  return true;
}

bool PanelDim::on_key(const KeyEvent& k) {
  if (!takes_keys || !panel || panel_openness(*panel) <= 0.01f) return false;
  return open_panel_key(k, on_escape);
}

bool ModalPanel::on_key(const KeyEvent& k) {
  // without an Esc of its own, the panel's backdrop (PanelDim) answers for it
  if (!on_escape || panel_openness(object()) <= 0.01f) return false;
  return open_panel_key(k, on_escape);
}

void PanelDim::on_create() {
  image_ = object().get<Image>();
  if (!image_) image_ = &object().add<Image>();
  image_->color = Color{0.0f, 0.01f, 0.03f, 0.0f};
  follow();
}

void PanelDim::follow() {
  float open = panel ? panel_openness(*panel) : 0.0f;
  if (image_) {
    image_->color.a = max_alpha * open;
    image_->raycast = false;
  }
}

bool PanelDim::raycast_target() const {
  return enabled() && panel && panel_openness(*panel) > 0.01f;
}

void PanelDim::on_frame(float) { follow(); }

void PanelDim::on_click(const Pointer&) {
  if (on_tap && panel && panel_openness(*panel) > 0.01f) on_tap();
}

void ModalPanel::on_frame(float) {
  if (panel_openness(object()) <= 0.01f) return;
  for (Object* o = object().parent(); o; o = o->parent())
    if (auto* r = o->get<ScreenRouter>()) {
      // a panel of the router's own stands above the top bar and the buttons: its backdrop dims them
      if (o != object().parent()) r->screen_modal_open();
      return;
    }
}

}  // namespace qz
