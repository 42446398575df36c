/*
 * Keeps one pick open at a time; callbacks run only from poll(), refused ones first, so neither
 * pick() nor answer() calls back into its caller.
 */
#include "engine/platform/web/file_picker.hpp"

#include "engine/platform/web/page_bridge.hpp"

namespace qz {

void FilePicker::pick(Done done) {
  if (done_) {
    refused_.push_back(std::move(done));
    return;
  }
  done_ = std::move(done);
  answered_ = false;
  answer_.reset();
  page::pick_image();
}

void FilePicker::answer(std::optional<std::string> path) {
  if (!done_) return;
  answered_ = true;
  answer_ = std::move(path);
}

void FilePicker::poll() {
  while (!refused_.empty()) {
    Done d = std::move(refused_.front());
    refused_.pop_front();
    d(std::nullopt);
  }
  if (done_ && answered_) {
    Done d = std::move(done_);
    // Cleared before d runs, so a pick() made inside the callback is accepted, not refused.
    done_ = nullptr;
    answered_ = false;
    d(std::move(answer_));
  }
}

}  // namespace qz
