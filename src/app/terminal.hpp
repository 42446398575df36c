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
// Does not call scene.load(). Lazily (the page: its first frame waits for the scene): every
// screen's object is made, but a screen's contents only when it is first shown, when anything
// asks for the scene by path (build_pending_screens), or when the face has time for it after its
// first frame (build_next_pending_screen); once built, the objects, names and paths are those of
// the whole build.
void build_terminal_scene(Scene& scene, bool lazy = false);

// Builds the screens of a lazy build not built yet: all of them, or only the one at `index` of
// the screen table (-1: all). Nothing for a scene built whole.
void build_pending_screens(Scene& scene, int index = -1);
// Builds the first screen of the table not built yet; false when none is left.
bool build_next_pending_screen(Scene& scene);

}  // namespace qz
