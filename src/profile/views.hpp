#pragma once
// Builders of the identity and profile screens. Each fills an inactive, full-canvas screen
// object with its widgets and controller.
#include "engine/core/object.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {

// Screen 0: the identity card with its controller HomeScreen (`MainUI`).
void build_home(Object& screen);
// Screen 1: the settings form with its controller SettingsForm (`Setting`) and the department tint.
void build_settings(Object& screen);
// Screen 12: the residence lottery with its controller ResidenceLottery (`chouqiaUI`).
void build_lottery(Object& screen);
// Screen 7: the work badge with its controller BadgeScreen (`work`).
void build_badge(Object& screen);

}  // namespace qz
