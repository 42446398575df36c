#include "app/web/key_map.hpp"

#include <optional>

#include "engine/core/input.hpp"

namespace qz {

namespace {

std::optional<Key> key_of(std::string_view k) {
  struct Named {
    std::string_view dom;
    Key key;
  };
  static constexpr Named kNamed[] = {
      {"Escape", Key::Escape}, {"Esc", Key::Escape},       {"Enter", Key::Enter},     {"Tab", Key::Tab},
      {"Backspace", Key::Backspace}, {"Delete", Key::Delete}, {"Del", Key::Delete},
      {"ArrowLeft", Key::Left},  {"Left", Key::Left},       {"ArrowRight", Key::Right}, {"Right", Key::Right},
      {"ArrowUp", Key::Up},      {"Up", Key::Up},           {"ArrowDown", Key::Down},  {"Down", Key::Down},
      {"Home", Key::Home},       {"End", Key::End},         {"PageUp", Key::PageUp},   {"PageDown", Key::PageDown},
  };
  for (const Named& n : kNamed)
    if (n.dom == k) return n.key;
  if (k.size() == 1) {
    char c = k[0];
    if (c >= '0' && c <= '9') return digit_key(c - '0');
    switch (c | 0x20) {
      case 'a': return Key::A;
      case 'c': return Key::C;
      case 'v': return Key::V;
      case 'x': return Key::X;
      case 'q': return Key::Q;
      default: return Key::Other;
    }
  }
  return std::nullopt;  // function keys, media keys, modifiers alone: the browser's
}

}  // namespace

bool deliver_key(Scene& scene, std::string_view dom_key, bool shift, bool ctrl, bool typing) {
  std::optional<Key> k = key_of(dom_key);
  if (!k) return false;
  if (typing) {
    // the hidden input types, deletes, moves the caret and uses the clipboard itself
    bool ends_or_moves = *k == Key::Enter || *k == Key::Escape || *k == Key::Tab || *k == Key::PageUp ||
                         *k == Key::PageDown;
    if (!ends_or_moves) return false;
  }
  scene.push_key(KeyEvent{*k, shift, ctrl});
  // leave plain typing (no field focused) and the browser's own shortcuts alone
  return *k != Key::Other;
}

}  // namespace qz
