#pragma once
// Turns a horizontal scroll view into a pager of full-screen pages: one page per drag, never past
// the first or the last.
#include <cstdint>

#include "engine/ui/widgets.hpp"

namespace qz {

class SlideScrollView : public Component {
  QZ_COMPONENT(SlideScrollView)
 public:
  SlideScrollView();

  Object* page_strip = nullptr;
  float beginMousePositionX = 0;
  float endMousePositionX = 0;
  ScrollView* scroll_view_of_pages = nullptr;
  int32_t cellLength = 1920;
  int32_t page_gap = 0;
  int32_t leftOffset = 0;  // kept for the scene; paging does not use it
  float page_step = 1920;
  Vec3 currentContentLocalPos{0, 0, 0};
  int32_t totalItemNum = 1;
  int32_t current_index = 1;

  static constexpr float kPageW = 1920.0f;
  static constexpr float kPageH = 1080.0f;

  void OnBeginDrag(float pointer_x);
  void OnEndDrag(float pointer_x);
  // One page on (+1) or back (-1), as a drag would; false at either end.
  bool Page(int step);

 protected:
  void on_create() override;
  void on_frame(float dt) override;
  // ←/→ and Page Up/Down turn a page.
  bool on_key(const KeyEvent& k) override;

 private:
  float wheel_ = 0;       // wheel steps gathered towards a page
  float wheel_rest_ = 0;  // seconds before the wheel may turn another page
};

}  // namespace qz
