#pragma once
// One of three fixed button behaviours: swap between two pictures, nothing, or hide an object.
#include <cstdint>
#include <memory>

#include "engine/ui/widgets.hpp"

namespace qz {

enum class btnType : int32_t { changeImg = 0, save = 1, cancel = 2 };

class ButtonAction : public Component {
  QZ_COMPONENT_NAMED("BtnCon")
 public:
  ButtonAction();
  std::shared_ptr<Sprite> sp_open;
  std::shared_ptr<Sprite> sp_close;
  Button* btn = nullptr;
  Object* activeObj = nullptr;
  btnType BtnType = btnType::changeImg;

  void BtnControll();

 protected:
  void on_first_frame() override;
};

}  // namespace qz
