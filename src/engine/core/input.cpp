#include "engine/core/input.hpp"

#include <array>
#include <utility>

namespace qz {

namespace {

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

}  // namespace qz
