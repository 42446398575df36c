/*
 * Turns drags, wheel turns and arrow or page keys into single page steps of a scroll view's
 * content. Each input ends in Page, which checks the range, moves current_index and starts the
 * tween. current_index and currentContentLocalPos change together, so the remembered x is where
 * the current page comes to rest. on_create has to run first: it finds the content, sets the step
 * and hooks up the drag callbacks.
 */
#include "shell/slide_scroll_view.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/input.hpp"
#include "engine/core/scene.hpp"

namespace qz {

SlideScrollView::SlideScrollView() {
  field("contentTrans", page_strip);
  field("scrollRect", scroll_view_of_pages);
  scalar("beginMousePositionX", beginMousePositionX);
  scalar("endMousePositionX", endMousePositionX);
  scalar("cellLength", cellLength);
  scalar("spaceing", page_gap);
  scalar("leftOffset", leftOffset);
  scalar("moveOneItemLength", page_step);
  scalar("totalItemNum", totalItemNum);
  scalar("currenIndex", current_index);
}

void SlideScrollView::on_create() {
  cellLength = static_cast<int32_t>(kPageW);
  scroll_view_of_pages = object().get<ScrollView>();
  if (scroll_view_of_pages && scroll_view_of_pages->content) {
    if (auto* grid = scroll_view_of_pages->content->get<GridLayout>()) grid->cell_size = Vec2(kPageW, kPageH);
    page_strip = scroll_view_of_pages->content;
  }
  // Computed after cellLength is set, so a gap widens the step: page_gap 40 gives 1920 + 40 =
  // 1960.
  page_step = static_cast<float>(cellLength + page_gap);
  if (page_strip) {
    Vec3 lp = page_strip->local_position();
    currentContentLocalPos = Vec3(lp.x, 0, lp.z);
  }
  current_index = 1;
  if (Object* c = object().find("Viewport/Content")) c->set_position(Vec3(c->position().x, 0, 0));

  if (scroll_view_of_pages) {
    scroll_view_of_pages->begin_drag.push_back([this](const Pointer& p) { OnBeginDrag(p.position.x); });
    scroll_view_of_pages->end_drag.push_back([this](const Pointer& p) { OnEndDrag(p.position.x); });
  }
}

void SlideScrollView::OnBeginDrag(float pointer_x) { beginMousePositionX = pointer_x; }

void SlideScrollView::OnEndDrag(float pointer_x) {
  endMousePositionX = pointer_x;
  // Positive when the pointer went left, which pulls in the next page: from 900 to 600 gives 300,
  // so Page(1).
  float d = beginMousePositionX - endMousePositionX;
  Page(d > 0 ? 1 : -1);
}

bool SlideScrollView::Page(int step) {
  float offset = 0;
  if (step > 0) {
    if (current_index >= totalItemNum) return false;
    step = 1;
    offset = -page_step;
  } else {
    if (current_index < 2) return false;
    step = -1;
    offset = page_step;
  }
  current_index += step;
  // the target comes from the remembered page, not from where the finger left the content
  if (page_strip)
    tween_local_position(*page_strip,
                         Vec3(currentContentLocalPos.x + offset, currentContentLocalPos.y,
                              currentContentLocalPos.z),
                         0.5f)
        .ease(Ease::InOutQuint);
  // Changes at once, while the tween still runs, so a quick second turn aims at a whole page: from
  // x 0 with no gap, -1920 and then -3840.
  currentContentLocalPos.x += offset;
  return true;
}

bool SlideScrollView::on_key(const KeyEvent& k) {
  if (k.ctrl || k.shift) return false;
  switch (k.key) {
    // The key counts as handled even when Page refuses at an end.
    case Key::Left: case Key::PageUp: Page(-1); return true;
    case Key::Right: case Key::PageDown: Page(1); return true;
    default: return false;
  }
}

void SlideScrollView::on_frame(float dt) {
  wheel_rest_ = std::max(0.0f, wheel_rest_ - dt);
  Scene& s = scene();
  float w = s.wheel();
  if (w == 0.0f) return;
  // only a wheel over the pages, not over something drawn above them
  Component* hit = s.ui_hit(s.pointer_position());
  if (!hit || !object().is_ancestor_of(&hit->object())) return;
  if (wheel_rest_ > 0) return;  // one page per turn of the wheel, however many steps it gives
  // Small steps add up, and opposite ones cancel: three of 0.4 turn a page at the third. Steps
  // during the rest return above and are dropped.
  wheel_ += w;
  if (std::fabs(wheel_) < 1.0f) return;
  // a turn away from the user goes back, towards the user on
  Page(wheel_ > 0 ? -1 : 1);
  wheel_ = 0;
  wheel_rest_ = 0.25f;
}

}  // namespace qz
