#pragma once
// A button that stands for a view (a screen, a page, a panel) shows itself selected while that
// view is shown, however the view was chosen.
#include "engine/ui/widgets.hpp"

namespace qz {

class SelectedWhile : public Component {
  QZ_COMPONENT(SelectedWhile)
 public:
  Object* shown = nullptr;  // the view this button chooses

 protected:
  void on_frame(float) override {
    // looked up once found: a component stays on its object for the object's life
    if (!selectable_) selectable_ = object().get<Selectable>();
    if (selectable_) selectable_->selected = shown && shown->active_self();
  }

 private:
  Selectable* selectable_ = nullptr;
};

}  // namespace qz
