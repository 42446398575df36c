/*
 * Two ways to get one picture path from the user, behind the same pick() and poll() pair.
 * ScriptedPicker matches queued requests with queued answers. DesktopPicker starts a chooser
 * program from a worker thread, reads the path it prints through a pipe and leaves it under a
 * mutex, where poll() on the main thread collects it and calls the callback. The worker itself
 * never runs a callback, so poll() has to keep being called for a pick to be answered.
 */
#include "engine/platform/gallery.hpp"
#include "engine/core/log.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern char** environ;

namespace qz {

void ScriptedPicker::answer(std::optional<std::string> path) { answers_.push_back(std::move(path)); }

void ScriptedPicker::pick(Done done) { requests_.push_back(std::move(done)); }

void ScriptedPicker::poll() {
  // Both entries leave their queues before the callback runs, so a callback may call pick() or
  // answer() again.
  while (!requests_.empty() && !answers_.empty()) {
    Done done = std::move(requests_.front());
    requests_.pop_front();
    auto a = std::move(answers_.front());
    answers_.pop_front();
    if (done) done(std::move(a));
  }
}

std::string find_on_path(const std::string& program) {
  if (program.empty()) return {};
  auto runnable = [](const std::string& p) {
    struct stat st {};
    // Directories can carry the execute bit too, hence the regular-file test.
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
  };
  if (program.find('/') != std::string::npos) return runnable(program) ? program : std::string{};
  const char* env = std::getenv("PATH");
  std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // With PATH "/a::/b" the pieces are "/a", "" and "/b"; the empty one is skipped.
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    if (!dir.empty()) {
      std::string full = dir + "/" + program;
      if (runnable(full)) return full;
    }
    start = end + 1;
  }
  return {};
}

DesktopPicker::DesktopPicker(std::string program) : found_(find_on_path(program)) {
  if (found_.empty()) {
    log_warn("gallery: no file chooser (" + program + ") found");
  }
}

DesktopPicker::~DesktopPicker() {
  // Closing the program must not leave the chooser window behind.
  pid_t pid = child_.load();
  // kill() with pid 0 would signal our whole process group. The chooser's exit closes its pipe
  // end, which ends the read in run().
  if (pid > 0) ::kill(pid, SIGTERM);
  if (worker_.joinable()) worker_.join();
}

void DesktopPicker::pick(Done done) {
  // Refused picks wait for the next poll(), so the callback does not run inside pick().
  if (done_ || found_.empty()) {
    refused_.push_back(std::move(done));
    return;
  }
  done_ = std::move(done);
  {
    std::lock_guard lock(mu_);
    finished_ = false;
    answer_.reset();
  }
  // Assigning over a joinable std::thread would terminate the program.
  if (worker_.joinable()) worker_.join();
  worker_ = std::thread([this] { run(); });
}

void DesktopPicker::run() {
  std::optional<std::string> result;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) == 0) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    // A fixed argument vector: nothing from outside reaches a shell.
    std::vector<std::string> args = {found_, "--file-selection",
                                      "--file-filter=图片 | *.png *.PNG *.jpg *.JPG *.jpeg *.JPEG",
                                      "--file-filter=* | *"};
    if (found_.size() >= 7 && found_.compare(found_.size() - 7, 7, "kdialog") == 0) {
      const char* home = std::getenv("HOME");
      args = {found_, "--getopenfilename", home && *home ? home : "/",
              "*.png *.PNG *.jpg *.JPG *.jpeg *.JPEG|图片"};
    }
    // These pointers lead into `args`, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, found_.c_str(), &fa, nullptr, argv.data(), environ);
    // Our copy of the write end must be closed too, or the read below would never see end of file.
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    if (rc == 0) {
      child_ = pid;
      std::string out;
      char buf[4096];
      for (;;) {
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0) {
          // Past the cap the output is still drained, so the chooser cannot block on a full pipe.
          if (out.size() < 65536) out.append(buf, size_t(n));
        } else if (n < 0 && errno == EINTR) {
          continue;
        } else {
          break;
        }
      }
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      // Once reaped, the pid may belong to another process.
      child_ = 0;
      while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
      // Cancelling or failing leaves `result` empty; only an absolute path counts.
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !out.empty() && out.front() == '/') {
        result = out;
      }
    } else {
      log_warn("gallery: cannot start the file chooser");
    }
    ::close(fds[0]);
  }
  std::lock_guard lock(mu_);
  answer_ = std::move(result);
  finished_ = true;
}

void DesktopPicker::poll() {
  while (!refused_.empty()) {
    Done d = std::move(refused_.front());
    refused_.pop_front();
    if (d) d(std::nullopt);
  }
  if (!done_) return;
  std::optional<std::string> a;
  {
    std::lock_guard lock(mu_);
    if (!finished_) return;
    a = std::move(answer_);
    finished_ = false;
  }
  if (worker_.joinable()) worker_.join();
  // done_ is emptied before the call so that the callback can start a new pick().
  Done d = std::move(done_);
  done_ = nullptr;
  d(std::move(a));
}

}  // namespace qz
