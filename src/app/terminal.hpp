#pragma once
// The terminal's scene: the router, its parts and the thirteen screens.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/scene.hpp"

namespace qz {

// One entry of the screen list: the router's index is the position in the list.
struct ScreenEntry {
  int index;
  const char* object_name;
  const char* title;
  // Fills the (inactive) screen object with its widgets and controller.
  std::function<void(Object& screen)> build;
};
const std::vector<ScreenEntry>& screen_table();

// Builds the whole scene below scene.canvas() (and the 3D companions below scene.root()).
// Does not call scene.load().
void build_terminal_scene(Scene& scene);

}  // namespace qz
