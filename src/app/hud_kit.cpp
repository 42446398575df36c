// The kit is header-only (screen libraries use it without linking the app library); this unit
// checks that the header stands on its own.
#include "app/hud_kit.hpp"
