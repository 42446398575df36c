/*
 * Lets the user choose an image through a chooser function loaded from a shared library, without
 * blocking the caller. pick() keeps the callback and starts a worker thread, the worker leaves its
 * result under mu_, and poll() collects it and calls back on the polling thread, so poll() has to
 * be called until pending() turns false. Code 0 delivers the text, 1 delivers nothing, and other
 * codes hand the callback to the fallback.
 */
#include "app/native/portal_picker.hpp"

#include <cstdlib>
#include <filesystem>

#include "app/native/modules.hpp"
#include "engine/core/log.hpp"

namespace qz {

namespace {
using OpenFile = int (*)(const char*, const std::atomic<bool>*, char*, size_t);
}

PortalPicker::~PortalPicker() {
  stop_ = true;  // the request is closed, the chooser goes away with it
  if (worker_.joinable()) worker_.join();
}

bool PortalPicker::usable() const {
  if (absent_) return false;
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus && *bus) return true;
  const char* run = std::getenv("XDG_RUNTIME_DIR");  // the bus a systemd session keeps there
  std::error_code ec;
  return run && *run && std::filesystem::exists(std::filesystem::path(run) / "bus", ec);
}

void PortalPicker::pick(Done done) {
  if (done_) {  // one chooser at a time
    done(std::nullopt);
    return;
  }
  done_ = std::move(done);
  // With done_ empty the last worker has already posted its result, so this waits only for its
  // exit; assigning over a joinable thread would terminate the program.
  if (worker_.joinable()) worker_.join();
  {
    std::lock_guard lock(mu_);
    finished_ = false;
  }
  stop_ = false;
  worker_ = std::thread([this] {
    std::string why;
    auto open = reinterpret_cast<OpenFile>(module_symbol("libqz_portal.so", "qz_portal_open_file", why));
    // 2 stands until the loaded function answers, so a module that cannot be opened is handled
    // like a missing portal.
    int rc = 2;
    std::string text = why;
    if (open) {
      char buf[4096] = {0};
      rc = open("选择图片", &stop_, buf, sizeof buf);
      text = buf;
    }
    std::lock_guard lock(mu_);
    result_ = rc;
    text_ = std::move(text);
    finished_ = true;
  });
}

void PortalPicker::poll() {
  if (!done_) return;
  int rc;
  std::string text;
  {
    std::lock_guard lock(mu_);
    if (!finished_) return;
    finished_ = false;
    rc = result_;
    text = text_;
  }
  Done done = std::move(done_);
  // A moved-from std::function has an unspecified value, so done_ is cleared explicitly; pending()
  // is then false before the callback runs, and the callback may start another pick().
  done_ = nullptr;
  if (rc == 0) return done(text);
  if (rc == 1) return done(std::nullopt);
  // no portal here (or it failed): the next chooser asks instead
  if (rc == 2) absent_ = true;
  log_line("gallery: " + text + "; another chooser asks");
  if (fallback_)
    fallback_(std::move(done));
  else
    done(std::nullopt);
}

}  // namespace qz
