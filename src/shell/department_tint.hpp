#pragma once
// Tints a set of images in the colour of the user's department.
#include <optional>
#include <string>
#include <vector>

#include "engine/ui/widgets.hpp"
#include "shell/game_info.hpp"

namespace qz {

class DepartmentTint : public Component {
  QZ_COMPONENT_NAMED("ImgColorCon")
 public:
  DepartmentTint();

  std::vector<Image*> _imgColors;
  Color _color{1, 1, 1, 1};  // kept for the scene; the tint comes from the department
  std::optional<GameInfo> gameInfo;
  std::string idType;

  // Previews a department without storing it.
  void ChangeColor(const std::string& str);

 protected:
  void on_create() override;
  void on_show() override;
};

}  // namespace qz
