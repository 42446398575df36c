#pragma once
// The gallery picker of the browser face: <input type=file accept="image/*">.
//  [x] the chosen file is copied into the page's file system under /picked, decoded by the same
//      image code (same size limit and alerts) as a native pick
//  [x] cancelling answers nothing, as the native picker does
//  [x] picked pictures are kept in the page's IndexedDB, so a stored path still loads after a reload
#include <deque>
#include <optional>
#include <string>

#include "engine/platform/gallery.hpp"

namespace qz {

class FilePicker : public GalleryPicker {
 public:
  void pick(Done done) override;
  void poll() override;
  bool pending() const override { return bool(done_); }
  // From the page: the path of the copied file, or nothing when the user cancelled.
  void answer(std::optional<std::string> path);

 private:
  Done done_;
  bool answered_ = false;
  std::optional<std::string> answer_;
  std::deque<Done> refused_;  // picks asked while one was open: answered with nothing
};

}  // namespace qz
