#include "shell/slide_scroll_view.hpp"

namespace qz {

SlideScrollView::SlideScrollView() {
  field("contentTrans", contentTrans);
  field("scrollRect", scrollRect);
  scalar("beginMousePositionX", beginMousePositionX);
  scalar("endMousePositionX", endMousePositionX);
  scalar("cellLength", cellLength);
  scalar("spaceing", spaceing);
  scalar("leftOffset", leftOffset);
  scalar("moveOneItemLength", moveOneItemLength);
  scalar("totalItemNum", totalItemNum);
  scalar("currenIndex", currenIndex);
}

void SlideScrollView::on_create() {
  cellLength = static_cast<int32_t>(kPageW);
  scrollRect = object().get<ScrollView>();
  if (scrollRect && scrollRect->content) {
    if (auto* grid = scrollRect->content->get<GridLayout>()) grid->cell_size = Vec2(kPageW, kPageH);
    contentTrans = scrollRect->content;
  }
  moveOneItemLength = static_cast<float>(cellLength + spaceing);
  if (contentTrans) {
    Vec3 lp = contentTrans->local_position();
    currentContentLocalPos = Vec3(lp.x, 0, lp.z);
  }
  currenIndex = 1;
  if (Object* c = object().find("Viewport/Content")) c->set_position(Vec3(c->position().x, 0, 0));

  if (scrollRect) {
    scrollRect->begin_drag.push_back([this](const Pointer& p) { OnBeginDrag(p.position.x); });
    scrollRect->end_drag.push_back([this](const Pointer& p) { OnEndDrag(p.position.x); });
  }
}

void SlideScrollView::OnBeginDrag(float pointer_x) { beginMousePositionX = pointer_x; }

void SlideScrollView::OnEndDrag(float pointer_x) {
  endMousePositionX = pointer_x;
  float d = beginMousePositionX - endMousePositionX;
  int step = 0;
  float offset = 0;
  if (d > 0) {
    if (currenIndex >= totalItemNum) return;
    step = 1;
    offset = -moveOneItemLength;
  } else {
    if (currenIndex < 2) return;
    step = -1;
    offset = moveOneItemLength;
  }
  currenIndex += step;
  // the target comes from the remembered page, not from where the finger left the content
  if (contentTrans)
    tween_local_position(*contentTrans,
                         Vec3(currentContentLocalPos.x + offset, currentContentLocalPos.y,
                              currentContentLocalPos.z),
                         0.5f)
        .ease(Ease::InOutQuint);
  currentContentLocalPos.x += offset;
}

}  // namespace qz
