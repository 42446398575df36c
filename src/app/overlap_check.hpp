#pragma once
// Whether the drawn texts stay clear of each other and of the panels drawn over them, judged by
// the drawn rects: each text's laid-out lines (a field being edited: the lines it shows) against
// every other text's and against every panel, plate, button or opaque picture drawn after it; a
// line that a mask or its field cuts through where no scrolling shows it whole; a panel over
// part of a masked view, which hides what scrolls under it; a dialog opened over the page with
// nothing dimming it; and, checked over the whole canvas, a text over one of the 3D view's
// markers. A backdrop that dims what lies behind a dialog separates the two: what is under it
// is meant to be.
#include <string>

#include "engine/core/object.hpp"

namespace qz {

class Scene;

// Every overlap at or below `under`, each ending in "; " ("A overlaps B", "A lies under P", "A is
// cut by M", "the view V lies under P", "D opens beside A with nothing dimming it", "A lies over
// the 3D marker M"); empty when there is none.
std::string texts_overlapping(Scene& scene, Object& under);

}  // namespace qz
