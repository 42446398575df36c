#pragma once
// Builders of the weather subsystem's screens.
#include "engine/core/object.hpp"

namespace qz {

// Screen 3: the three-day forecast panel with its controller `IPLocationExample`.
void build_weather(Object& screen);

}  // namespace qz
