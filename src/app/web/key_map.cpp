#include "app/web/key_map.hpp"

namespace qz {

bool deliver_key(Scene& scene, std::string_view key, bool shift, bool ctrl, bool typing) {
  (void)shift;
  (void)ctrl;
  if (key == "Enter") return scene.push_key(13), true;
  if (key == "Escape") return scene.push_key(27), true;
  if (typing) return false;
  if (key == "Backspace") return scene.push_key(8), true;
  return false;
}

}  // namespace qz
