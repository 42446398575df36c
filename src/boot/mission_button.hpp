#pragma once
// One mission button of the 730K main view: its name (its own label), description and picture.
#include <memory>
#include <string>

#include "engine/core/object.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {

class QuantumComputer;

class MissionButton : public Component {
  QZ_COMPONENT_NAMED("_730KMissionBtnInfo")
 public:
  MissionButton();
  QuantumComputer* tarqCon = nullptr;  // scene
  std::string missionName;       // the button's label, taken at its first frame
  std::string missionValue;      // scene
  std::shared_ptr<Sprite> _sprite;  // scene

 protected:
  void on_first_frame() override;
};

}  // namespace qz
