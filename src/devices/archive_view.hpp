#pragma once
// Screen 11: the world's briefing, full-screen pages in a horizontal pager.
#include "engine/core/object.hpp"

namespace qz {

void build_archive(Object& screen);

}  // namespace qz
