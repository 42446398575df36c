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
  Rect region;
  bool partial = !lost_ && backend_.keeps_picture() &&
                 list.changed_region(shown_, region, backend_.draws_regions_exactly());
  backend_.draw(list, out_w_, out_h_, partial ? &region : nullptr);
  backend_.present();
  std::swap(list, shown_);
  lost_ = exposed_ = false;
  return Shown::Drawn;
}

}  // namespace qz
