/*
 * Opens the optional libraries at run time and puts ordinary interfaces in front of them. One
 * lookup function finds a module, keeps its handle and returns an entry point, which the web
 * client, window start, PNG drawing and sound each cast to the matching type. Web access loads on
 * the calling thread at the first request, while sound loads on its own thread and queues plays
 * until poll or a later play picks up the result.
 */
#include "app/native/modules.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>

#include "app/window.hpp"
#include "engine/core/log.hpp"

namespace qz {

namespace {

std::string exe_dir() {
  char buf[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string p(buf, static_cast<size_t>(n));
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? "." : p.substr(0, slash);
}

std::mutex g_modules_mutex;

}  // namespace

void* module_symbol(const std::string& file, const char* symbol, std::string& error) {
  // Held through the dlopen, since the sound loader thread can get here at the same time as
  // another caller. Handles stay open, so returned symbols remain valid.
  std::lock_guard<std::mutex> lock(g_modules_mutex);
  static std::map<std::string, void*> handles;
  // A failed open leaves null in the map, so the next request for that file searches again.
  void*& h = handles[file];
  if (!h) {
    // QZ_MODULE_DIR names the one folder to look in (a packager's choice, or a test's)
    std::vector<std::string> places;
    if (const char* dir = std::getenv("QZ_MODULE_DIR"); dir && *dir) {
      places.push_back(std::string(dir) + "/" + file);
    } else {
      places.push_back(exe_dir() + "/" + file);
#ifdef QZ_MODULE_DIR
      places.push_back(std::string(QZ_MODULE_DIR) + "/" + file);
#endif
    }
    std::string why;
    for (const std::string& p : places) {
      if (::access(p.c_str(), F_OK) != 0) continue;
      h = ::dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (h) break;
      const char* e = ::dlerror();
      why = e ? e : "cannot be opened";
      // A file that exists but will not open ends the search, so its own error is the one
      // reported.
      break;
    }
    if (!h) {
      std::string dir = places.front().substr(0, places.front().rfind('/'));
      error = why.empty() ? file + " is not in " + dir : why;
      return nullptr;
    }
  }
  void* s = ::dlsym(h, symbol);
  if (!s) error = file + " lacks " + symbol;
  return s;
}

namespace {

// Opens the curl module on the first request; without it every request fails with the reason.
class LazyHttpClient : public HttpClient {
 public:
  std::shared_ptr<HttpRequest> get(std::string url, std::string log_url) override {
    if (!open()) {
      auto r = HttpRequestAccess::make(std::move(log_url));
      // The request is handed back already finished, so the caller sees a missing module as a
      // network failure.
      HttpRequestAccess::finish(*r, {.network_error = true, .error = "web access unavailable: " + error_});
      return r;
    }
    return client_->get(std::move(url), std::move(log_url));
  }
  void poll(bool block) override {
    if (client_) client_->poll(block);
  }

 private:
  bool open() {
    if (client_) return true;
    if (tried_) return false;
    // Set before the attempt, so a failure is logged once and later requests fail at once with the
    // same error_.
    tried_ = true;
    using Make = HttpClient* (*)();
    auto make = reinterpret_cast<Make>(module_symbol("libqz_curl.so", "qz_curl_client", error_));
    if (make) client_.reset(make());
    if (!client_) log_warn("web: cannot load the web client (" + error_ + "); requests fail");
    return client_ != nullptr;
  }
  std::unique_ptr<HttpClient> client_;
  bool tried_ = false;
  std::string error_;
};

}  // namespace

std::unique_ptr<HttpClient> lazy_http_client() { return std::make_unique<LazyHttpClient>(); }

int run_window(const CliOptions& options) {
  using Main = int (*)(const CliOptions&);
  std::string error;
  auto main = reinterpret_cast<Main>(module_symbol("libqz_window.so", "qz_window_main", error));
  if (!main) {
    log_error("qiongzhou: the window face cannot start (" + error +
              "); for automation use the headless face: qiongzhou --headless --script FILE");
    return 1;
  }
  return main(options);
}

bool render_png(const DrawList& list, int w, int h, const std::string& path, std::string* why) {
  using Render = bool (*)(const DrawList&, int, int, const std::string&, std::string*);
  std::string error;
  auto render = reinterpret_cast<Render>(module_symbol("libqz_window.so", "qz_render_png", error));
  if (!render) {
    if (why) *why = "no picture support: " + error;
    return false;
  }
  return render(list, w, h, path, why);
}

// A joinable thread must be joined before it is destroyed. A backend that was loaded but not yet
// taken over is then adopted, so that it is freed.
LazyAudio::~LazyAudio() {
  if (loader_.joinable()) loader_.join();
  if (!backend_) backend_.reset(loaded_);
}

void LazyAudio::preload() {
  if (loading_ || backend_ || failed_) return;
  loading_ = true;
  loader_ = std::thread([this] {
    using Make = AudioBackend* (*)();
    auto make = reinterpret_cast<Make>(module_symbol("libqz_mixer.so", "qz_mixer_audio", error_));
    loaded_ = make ? make() : nullptr;
    // Set last, so a true flag means loaded_ and error_ are already written.
    loaded_flag_ = true;
  });
}

bool LazyAudio::settle(bool wait) {
  if (backend_ || failed_) return true;
  if (!loading_) preload();
  if (!wait && !loaded_flag_) return false;
  loader_.join();
  loading_ = false;
  backend_.reset(loaded_);
  loaded_ = nullptr;
  if (!backend_) {
    failed_ = true;
    if (!pending_.empty()) tell();
    pending_.clear();
    return true;
  }
  // Queued sounds start in the order asked, with any volume or loop change made meanwhile. The
  // number already given out is tied to the backend's, and a play that returns 0 gets no entry.
  for (Pending& p : pending_)
    if (int v = backend_->play(p.clip, p.volume, p.loop)) voices_.push_back({p.voice, v});
  pending_.clear();
  return true;
}

void LazyAudio::tell() {
  if (told_) return;
  told_ = true;
  log_warn("sound: cannot load the sound library (" + error_ + "); playing silently");
}

void LazyAudio::poll() {
  if (loading_ && loaded_flag_) settle(false);
}

int LazyAudio::theirs(int voice) const {
  // Numbers from kDirect up carry the backend's voice in themselves: 16777219 - 16777216 gives 3.
  // Lower ones were given out without a backend voice and need the table.
  if (voice >= kDirect) return voice - kDirect;
  for (const Voice& v : voices_)
    if (v.ours == voice) return v.theirs;
  return 0;
}

int LazyAudio::play(const AudioClip& clip, float volume, bool loop) {
  if (!settle(false)) {
    int voice = ++next_voice_;
    pending_.push_back({voice, clip, volume, loop});
    return voice;
  }
  if (!backend_) {
    tell();
    return ++next_voice_;  // silent, as the headless face
  }
  int v = backend_->play(clip, volume, loop);
  return v ? v + kDirect : 0;
}

// Dropping a queued sound keeps it from starting once the module is ready; one already started is
// stopped through its backend voice.
void LazyAudio::stop(int voice) {
  pending_.erase(std::remove_if(pending_.begin(), pending_.end(), [voice](const Pending& p) { return p.voice == voice; }),
                 pending_.end());
  if (int t = theirs(voice); t && backend_) backend_->stop(t);
}

void LazyAudio::set_volume(int voice, float volume) {
  for (Pending& p : pending_)
    if (p.voice == voice) p.volume = volume;
  if (int t = theirs(voice); t && backend_) backend_->set_volume(t, volume);
}

void LazyAudio::set_loop(int voice, bool loop) {
  for (Pending& p : pending_)
    if (p.voice == voice) p.loop = loop;
  if (int t = theirs(voice); t && backend_) backend_->set_loop(t, loop);
}

}  // namespace qz
