#pragma once
// The desktop's own file chooser through the XDG desktop portal (libqz_portal.so, opened on the
// first pick, so that no other run maps libdbus). A pick runs on a worker thread; where no portal
// answers, the pick goes on to `fallback` (the chooser programs, then the in-app chooser), and
// later picks go there at once.
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/platform/gallery.hpp"

namespace qz {

class PortalPicker : public GalleryPicker {
 public:
  using Fallback = std::function<void(Done)>;
  explicit PortalPicker(Fallback fallback) : fallback_(std::move(fallback)) {}
  ~PortalPicker() override;
  PortalPicker(const PortalPicker&) = delete;
  PortalPicker& operator=(const PortalPicker&) = delete;

  // Worth asking: a session bus is there and no pick has found the portal missing.
  bool usable() const;
  void pick(Done done) override;
  void poll() override;
  bool pending() const override { return bool(done_); }

 private:
  Fallback fallback_;
  Done done_;
  std::thread worker_;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  bool finished_ = false;
  int result_ = 0;
  std::string text_;
  bool absent_ = false;
};

}  // namespace qz
