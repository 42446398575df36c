/*
 * Translates key events to and from their script names and picks the control a finger means. Both
 * name functions share one table, with the digits handled apart from it, so a name written by one
 * is read back by the other.
 */
#include "engine/core/input.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace qz {

namespace {

// The size must equal the number of entries: a spare slot would hold an empty name paired with the
// first key, and an empty string would then parse.
constexpr std::array<std::pair<std::string_view, Key>, 19> kNames = {{
    {"esc", Key::Escape},     {"enter", Key::Enter},       {"tab", Key::Tab},
    {"backspace", Key::Backspace}, {"delete", Key::Delete}, {"left", Key::Left},
    {"right", Key::Right},    {"up", Key::Up},             {"down", Key::Down},
    {"home", Key::Home},      {"end", Key::End},           {"page-up", Key::PageUp},
    {"page-down", Key::PageDown}, {"a", Key::A},           {"c", Key::C},
    {"v", Key::V},            {"x", Key::X},               {"q", Key::Q},
    {"other", Key::Other},
}};

}  // namespace

std::optional<KeyEvent> parse_key_name(std::string_view name) {
  KeyEvent e;
  // Takes the modifiers in either order, each once. In "ctrl+ctrl+a" the second "ctrl+" stays in
  // the name, which then matches no key.
  for (;;) {
    if (name.substr(0, 5) == "ctrl+" && !e.ctrl) {
      e.ctrl = true;
      name.remove_prefix(5);
    } else if (name.substr(0, 6) == "shift+" && !e.shift) {
      e.shift = true;
      name.remove_prefix(6);
    } else {
      break;
    }
  }
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') {
    e.key = digit_key(name[0] - '0');
    return e;
  }
  for (auto& [n, k] : kNames)
    if (n == name) {
      e.key = k;
      return e;
    }
  return std::nullopt;
}

std::string key_name(const KeyEvent& e) {
  std::string s;
  if (e.ctrl) s += "ctrl+";
  if (e.shift) s += "shift+";
  if (int d = key_digit(e.key); d >= 0) return s + static_cast<char>('0' + d);
  for (auto& [n, k] : kNames)
    if (k == e.key) return s + std::string(n);
  return s + "other";
}

int pick_touch_target(const std::vector<TouchCandidate>& c, float x, float y, float min_side) {
  int best = -1;
  float best_edge = 0, best_centre = 0;
  const float half = std::max(0.0f, min_side) * 0.5f;
  for (size_t i = 0; i < c.size(); ++i) {
    const TouchCandidate& t = c[i];
    float cx = (t.lo_x + t.hi_x) * 0.5f, cy = (t.lo_y + t.hi_y) * 0.5f;
    // A box from 0 to 20 with min_side 44 has its centre at 10 and a half width of 22, so it
    // accepts x from -12 to 32. A box already larger keeps its own size.
    float hx = std::max((t.hi_x - t.lo_x) * 0.5f, half), hy = std::max((t.hi_y - t.lo_y) * 0.5f, half);
    if (std::fabs(x - cx) > hx || std::fabs(y - cy) > hy) continue;
    // distance to the drawn box (0 inside it), then to its centre
    float dx = std::max({t.lo_x - x, 0.0f, x - t.hi_x}), dy = std::max({t.lo_y - y, 0.0f, y - t.hi_y});
    float edge = std::hypot(dx, dy), centre = std::hypot(x - cx, y - cy);
    // Inside several drawn boxes each edge distance is exactly 0, so the centres decide. On a full
    // tie the earlier candidate stays.
    bool better = best < 0 || edge < best_edge ||
                  (edge == best_edge && (centre < best_centre ||
                                         (centre == best_centre && t.order > c[static_cast<size_t>(best)].order)));
    if (better) {
      best = static_cast<int>(i);
      best_edge = edge;
      best_centre = centre;
    }
  }
  return best;
}

}  // namespace qz
