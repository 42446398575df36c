#include "engine/render/presenter.hpp"

#include <utility>

namespace qz {

Presenter::Shown Presenter::show(DrawList& list) {
  if (!lost_ && list.same_as(shown_)) {
    if (exposed_) {
      if (!backend_.keeps_picture()) backend_.draw(shown_, out_w_, out_h_, nullptr);
      backend_.present();
      exposed_ = false;
    }
    return Shown::Same;
  }
  if (!backend_.ready()) return Shown::Waiting;
  if (!backend_.ok()) return Shown::Failed;
  ChangedRegions regions;
  // uncovered: the display needs the whole picture again, and a backend may send it only the
  // boxes it draws
  const bool partial = !lost_ && !exposed_ && backend_.keeps_picture() &&
                       list.changed_regions(shown_, regions, backend_.draws_regions_exactly());
  if (partial && regions.count == 0) {
    // the list differs but no pixel it draws does (a world moving behind a dialog): nothing to
    // draw or present; it is the list on screen from now on
    std::swap(list, shown_);
    return Shown::Same;
  }
  if (!partial)
    backend_.draw(list, out_w_, out_h_, nullptr);
  else if (regions.count > 1)
    backend_.draw_regions(list, out_w_, out_h_, regions);
  else {
    const Rect box = regions.bounds();
    backend_.draw(list, out_w_, out_h_, &box);
  }
  backend_.present();
  std::swap(list, shown_);
  lost_ = exposed_ = false;
  return Shown::Drawn;
}

}  // namespace qz
