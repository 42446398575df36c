#pragma once
// Builders of the identity and profile screens. Each fills an inactive, full-canvas screen
// object with its widgets and controller.
#include "engine/core/object.hpp"

namespace qz {

// Screen 0: the identity card with its controller `MainUI`.
void build_home(Object& screen);
// Screen 1: the settings form with its controller `Setting` and the department tint.
void build_settings(Object& screen);
// Screen 12: the residence lottery with its controller `chouqiaUI`.
void build_lottery(Object& screen);
// Screen 7: the work badge with its controller `work`.
void build_badge(Object& screen);

}  // namespace qz
