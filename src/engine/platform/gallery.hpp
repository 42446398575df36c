#pragma once

#include <sys/types.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace qz {

class GalleryPicker {
 public:
  using Done = std::function<void(std::optional<std::string>)>;
  virtual ~GalleryPicker() = default;
  // Ask the user for one image. `done` runs later on the main thread (from poll) with a full path
  // or nullopt.
  virtual void pick(Done done) = 0;
  virtual void poll() = 0;  // main thread, once per frame
  virtual bool pending() const = 0;
};

// Automation: `pick PATH` / `pick cancel` answer the pending or the next request.
class ScriptedPicker : public GalleryPicker {
 public:
  void answer(std::optional<std::string> path);
  void pick(Done done) override;
  void poll() override;
  bool pending() const override { return !requests_.empty(); }
  // True while a request waits for an answer that has not been given yet.
  bool waiting() const { return requests_.size() > answers_.size(); }

 private:
  std::deque<Done> requests_;
  std::deque<std::optional<std::string>> answers_;
};

// A desktop file chooser program (zenity or kdialog), run without a shell on a worker thread.
class DesktopPicker : public GalleryPicker {
 public:
  // `program` is looked up on PATH.
  explicit DesktopPicker(std::string program = "zenity");
  ~DesktopPicker() override;
  DesktopPicker(const DesktopPicker&) = delete;
  DesktopPicker& operator=(const DesktopPicker&) = delete;

  // False when no chooser program was found; the window face then offers its own chooser.
  bool available() const { return !found_.empty(); }
  void pick(Done done) override;
  void poll() override;
  bool pending() const override { return bool(done_) || !refused_.empty(); }

 private:
  void run();

  std::string found_;  // full path of the chooser, empty when none
  Done done_;
  std::deque<Done> refused_;  // picks asked while one was open: answered with nothing
  std::thread worker_;
  std::mutex mu_;
  bool finished_ = false;
  std::optional<std::string> answer_;
  std::atomic<pid_t> child_{0};
};

// Full path of `program` on PATH, or empty.
std::string find_on_path(const std::string& program);

}  // namespace qz
