#pragma once
// Builders of the device screens' layouts (and of the 3D companions of the engine and the map).
#include "engine/core/object.hpp"

namespace qz {

// Screen 4 "Engine"; engine_world is the router's engine companion (3D, below the root).
void build_engine(Object& screen, Object& engine_world);
// Screen 8 "daohang"; map_world is the router's map companion.
void build_map(Object& screen, Object& map_world);
// Screen 5, the countdown timer.
void build_timer(Object& screen);
// Screen 6, the device status.
void build_vitals(Object& screen);
// Screen 10, the planet view.
void build_planet(Object& screen);

// The 3D companions alone (the screen builders call them).
void build_engine_world(Object& engine_world);
void build_map_world(Object& map_world);

}  // namespace qz
