#pragma once
// Whether texts keep their ink inside their own rects, judged by drawn pixels: the frame is drawn
// once as it is and once more without each text in turn, and every pixel that text changed must
// lie within its rect.
#include <string>

#include "engine/core/object.hpp"

namespace qz {

class Scene;

// Checks every drawn text at or below `under` in a w × h picture. Empty when all keep to their
// rects; else which text drew how many pixels where outside its rect.
std::string texts_ink_outside(Scene& scene, Object& under, int w, int h);

}  // namespace qz
