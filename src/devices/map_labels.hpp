#pragma once
// Names of the navigation map's markers, placed over the 3D map.
#include <vector>

#include "engine/render/geometry.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {

// Keeps UI labels over 3D objects: each label sits where its object projects through the main
// camera (hidden while the object is behind the camera or its world is hidden).
class MapLabels : public Component {
  QZ_COMPONENT(MapLabels)
 public:
  struct Entry {
    Object* target;
    Object* label;
  };
  std::vector<Entry> entries;
  // What a name must stay clear of: the screen's panels, buttons and texts drawn over the map.
  std::vector<Object*> avoid;
  float marker_radius = 0.42f;  // world units: the marker's ring with its highlight
  float gap = 8;                // canvas units between the ring and the name

 protected:
  void on_frame(float dt) override;

 private:
  std::vector<Rect> taken_;  // kept between frames: a steady frame allocates nothing
};

}  // namespace qz
