#pragma once
// Builds the messenger screen below its (inactive) screen object and binds its fields.
#include "engine/core/object.hpp"

namespace qz {

void build_messenger(Object& screen);

}  // namespace qz
