#pragma once
// Key presses as every face reports them. Faces map their own key codes onto these; the scene
// hands them first to the focused input field, then to `Component::on_key`, topmost first.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

enum class Key {
  Escape, Enter, Tab, Backspace, Delete,
  Left, Right, Up, Down, Home, End, PageUp, PageDown,
  Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
  A, C, V, X, Q,
  Other,  // any other key that types or does something; fields swallow it while focused
};

struct KeyEvent {
  Key key = Key::Other;
  bool shift = false;
  bool ctrl = false;
  bool operator==(const KeyEvent&) const = default;
};

// 0..9 for the digit keys, else -1.
inline int key_digit(Key k) {
  int d = static_cast<int>(k) - static_cast<int>(Key::Digit0);
  return d >= 0 && d <= 9 ? d : -1;
}

inline Key digit_key(int d) { return static_cast<Key>(static_cast<int>(Key::Digit0) + d); }

// Names as scripts write them: "esc", "enter", "page-up", "7", "ctrl+a", "shift+tab", … Modifiers
// come first, joined by "+". Nothing for a name that is not a key.
std::optional<KeyEvent> parse_key_name(std::string_view name);
std::string key_name(const KeyEvent& e);

// A control a finger may mean: the box it draws (canvas units) and its place in draw order.
struct TouchCandidate {
  float lo_x = 0, lo_y = 0, hi_x = 0, hi_y = 0;
  int order = 0;  // higher is drawn later (on top)
};

// The finger's rule: each control takes taps in its drawn box grown, about its centre, to at
// least `min_side` square; where such areas overlap, the control whose drawn box is nearest the
// point wins (then the nearer centre, then the one on top). The index into `c`, or -1.
int pick_touch_target(const std::vector<TouchCandidate>& c, float x, float y, float min_side);

}  // namespace qz
