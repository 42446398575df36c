#pragma once
// The page's keys (KeyboardEvent.key names) as the engine's key events.
#include <string_view>

#include "engine/core/scene.hpp"

namespace qz {

// Delivers one key press to the scene; true when the page should not act on it as well.
// While `typing`, the hidden input edits the text itself, so only the keys that end or move the
// edit (Enter, Escape, Tab) go to the scene.
bool deliver_key(Scene& scene, std::string_view key, bool shift, bool ctrl, bool typing);

}  // namespace qz
