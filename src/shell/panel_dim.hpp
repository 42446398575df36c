#pragma once
// What a panel that covers content needs around it: a dimmed backdrop that takes the input while
// the panel is open, and a mark that tells the router so (it dims its own buttons then).
#include <functional>

#include "engine/core/input.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {

// How an open panel answers a key: Esc runs `on_escape` (when given); every other key stops here,
// so that nothing behind the panel acts on it, except Ctrl+Q, which asks to quit from anywhere, and
// Tab, which moves between the panel's fields.
bool open_panel_key(const KeyEvent& k, const std::function<void()>& on_escape);

// How far a panel is open: 0 hidden or collapsed, 1 fully shown (its smaller scale axis).
float panel_openness(const Object& panel);

// On a full-screen object placed just below `panel` in drawing order: darkens and blocks what
// lies behind while the panel is open, following its opening tweens.
class PanelDim : public Component {
  QZ_COMPONENT(PanelDim)
 public:
  Object* panel = nullptr;
  float max_alpha = 0.6f;
  std::function<void()> on_tap;  // a tap on the backdrop (none: the tap just stops here)
  std::function<void()> on_escape;  // Esc while the panel is open: usually what its cancel does
  bool takes_keys = true;  // false: the panel's screen answers the keys itself

  bool wants_press() const override { return true; }
  // asked at the moment of the press, so a panel opened or closed this frame counts at once
  bool raycast_target() const override;
  void on_click(const Pointer&) override;
  bool on_key(const KeyEvent& k) override;

 protected:
  void on_create() override;
  void on_frame(float dt) override;

 private:
  void follow();
  Image* image_ = nullptr;
};

// Marks what slides or pops over the screens without a backdrop of its own, where covering the
// screen is the point (the side menu, the banner): what lies under it is meant to.
class OverLayer : public Component {
  QZ_COMPONENT(OverLayer)
};

// On a panel inside a screen: while it is open the router dims the buttons it draws above the
// screens (菜单, 通知), which the panel's own backdrop cannot reach.
class ModalPanel : public Component {
  QZ_COMPONENT(ModalPanel)
 public:
  std::function<void()> on_escape;
  bool on_key(const KeyEvent& k) override;

 protected:
  void on_frame(float dt) override;
};

}  // namespace qz
