#pragma once
// Layout of the 730K boot screen.
#include "engine/core/object.hpp"

namespace qz {

// Fills the (inactive) boot screen object: intro, hold area, authorization pad, code panel,
// start animation, the full-screen 730K picture and the main view; adds and binds `TARQstart`.
void build_boot(Object& screen);

}  // namespace qz
