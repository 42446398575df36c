#include "app/host.hpp"

#include <cstdlib>

#include <chrono>
#include <filesystem>
#include <system_error>

#ifndef QZ_WEB
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include "app/on_set.hpp"
#include "app/terminal.hpp"
#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "engine/platform/audio.hpp"
#include "engine/platform/device.hpp"
#include "engine/platform/gallery.hpp"
#include "engine/platform/http.hpp"
#include "engine/platform/image.hpp"
#include "engine/render/font.hpp"
#include "engine/store/store.hpp"
#include "engine/text/datetime.hpp"
#include "engine/ui/assets.hpp"

namespace qz {

Host::Host(CliOptions options, Platform platform)
    : options_(std::move(options)), platform_(std::move(platform)) {}

Host::~Host() {
  on_set_.reset();
  end_run();
  set_log_file("");
#ifndef QZ_WEB
  if (lock_fd_ >= 0) ::close(lock_fd_);
#endif
}

// One running copy per data folder: a lock on a file there, which the system drops with the
// process, so a crash leaves nothing stale behind. The page has one tab per folder by nature;
// tabs are the store's own matter.
std::optional<std::string> Host::lock_data_dir() {
#ifndef QZ_WEB
  std::string path = (std::filesystem::path(data_dir_) / "qiongzhou.lock").string();
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // a folder we may not write: its store is read-only too, so a second copy loses nothing
    log_info("qiongzhou: no lock on the data folder (" + path + ": " + std::strerror(errno) + ")");
    return std::nullopt;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK)
      return "the terminal is already running on the data folder " + data_dir_ +
             "; close that copy first, or give this one another --data";
    log_info("qiongzhou: no lock on the data folder (" + path + ": " + std::strerror(err) + ")");
    return std::nullopt;
  }
  lock_fd_ = fd;
#endif
  return std::nullopt;
}

Store& Host::store() { return *store_; }

bool Host::quit_requested() const { return device_ && device_->quit_requested(); }

std::optional<std::string> Host::start() {
  data_dir_ = !options_.data_dir.empty()           ? options_.data_dir
              : !platform_.default_data_dir.empty() ? platform_.default_data_dir
                                                    : std::string(".");
  std::error_code ec;
  std::filesystem::create_directories(data_dir_, ec);
  if (ec || !std::filesystem::is_directory(data_dir_, ec)) {
    exit_code_ = 1;
    return "cannot use the data folder " + data_dir_ + (ec ? ": " + ec.message() : "");
  }
  if (auto err = lock_data_dir()) {
    exit_code_ = 1;
    return err;
  }
  if (!set_log_file((std::filesystem::path(data_dir_) / "qiongzhou.log").string()))
    log_line("qiongzhou: cannot open the log file in " + data_dir_ + "; logging to standard error only");

  std::string config = options_.config_path.empty() ? platform_.default_config_path : options_.config_path;
  if (auto err = load_settings(config, settings_)) {
    exit_code_ = 2;
    return *err;
  }
  settings_.data_dir = data_dir_;
  settings_.config_path = config;

  if (options_.seed) {
    seed_ = *options_.seed;
  } else {
    seed_ = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  }
  if (options_.now) {
    // validated by the flag parser
    clock_origin_ = epoch_from_datetime(*parse_datetime(*options_.now));
  } else {
    clock_origin_ = epoch_from_datetime(local_now());
  }

  // the font is the process's, so it is opened once and kept across restarts
  if (platform_.open_font) {
    std::string error;
    if (auto font = platform_.open_font(settings_.font, error)) {
      set_default_font(std::move(font));
    } else if (!error.empty()) {
      exit_code_ = 2;
      return "font: " + error + " (the font setting in " + config + ")";
    }
  }
  audio_ = std::make_unique<SilentAudio>();
  assets_ = std::make_unique<Assets>(platform_.assets_dir.empty() ? std::string("assets") : platform_.assets_dir);
  // on set: off unless the settings or a flag name a sheet, facts or the exhibition loop
#ifdef __EMSCRIPTEN__
  const char* face = platform_.headless ? "node" : "page";
#else
  const char* face = platform_.headless ? "headless" : "window";
#endif
  on_set_ = std::make_unique<OnSet>(*this, face);
  for (auto& [n, v] : settings_.facts) {
    std::string err = set_device(n, v);
    if (!err.empty()) {
      exit_code_ = 2;
      return config + ": facts." + n + ": " + err;
    }
  }
  std::string sheet = !options_.cues_path.empty() ? options_.cues_path : settings_.cues_path;
  if (auto err = on_set_->load_sheet_file(sheet)) {
    exit_code_ = 2;
    return *err;
  }
  ExhibitionLoop loop = settings_.exhibition;
  if (on_set_->sheet() && on_set_->sheet()->exhibition.enabled) loop = on_set_->sheet()->exhibition;
  on_set_->set_exhibition(loop);
  build_run();
  return std::nullopt;
}

std::string Host::set_device(const std::string& name, const std::string& value) {
  // before the first run (facts of the settings and the sheet) they wait for its device
  std::string err = device_ ? device_->set(name, value) : std::string();
  if (!err.empty()) return err;
  // the last value of each fact is what a later run needs (cues may set one many times)
  std::erase_if(device_sets_, [&](const auto& p) { return p.first == name; });
  device_sets_.emplace_back(name, value);
  return err;
}

std::string Host::weather_key_place() const {
  if (platform_.fingers) return "在页面地址后加上 #settings，于页面设置中填入天气服务密钥（本浏览器会记住）";
  // the settings file this run reads; a run that reads none names the usual one
  std::string file = options_.config_path.empty() || options_.config_path == "/dev/null"
                         ? platform_.default_config_path
                         : options_.config_path;
  if (file.empty()) return "环境变量 QIONGZHOU_WEATHER_KEY";
  const char* home = std::getenv("HOME");
  if (home && *home && file.rfind(std::string(home) + "/", 0) == 0) file = "~" + file.substr(std::string(home).size());
  return "设置文件 " + file + " 的 [weather] 中填写 key，或环境变量 QIONGZHOU_WEATHER_KEY";
}

void Host::build_run() {
  OpenedStore opened = platform_.open_store(data_dir_);
  store_ = std::move(opened.store);
  // a store's own notice is logged when it is raised
  if (!opened.notice.empty() && opened.notice != store_->notice()) log_warn(opened.notice);

  // scripted facts stand for the world outside the app, so they hold across restarts
  face_device_ = platform_.open_device();
  device_ = std::make_unique<ScriptedDevice>(*face_device_);
  for (auto& [n, v] : device_sets_) device_->set(n, v);

  http_ = platform_.open_http();
  picker_ = std::make_unique<ScriptedPicker>();
  pictures_ = std::make_unique<PictureDecoder>((std::filesystem::path(data_dir_) / "pictures").string());
  shared_random().seed(seed_);

  Services s;
  s.store = store_.get();
  s.device = device_.get();
  s.audio = platform_.audio ? platform_.audio : audio_.get();
  s.http = http_.get();
  s.gallery = platform_.gallery ? platform_.gallery : static_cast<GalleryPicker*>(picker_.get());
  s.clipboard = platform_.clipboard;
  s.random = &shared_random();
  s.assets = assets_.get();
  s.pictures = pictures_.get();
  s.culture = settings_.culture;
  s.weather_host = settings_.weather_host;
  s.weather_key = settings_.weather_key;
  s.headless = platform_.headless;
  s.fingers = platform_.fingers;
  s.weather_key_place = weather_key_place();
  s.clock_origin = clock_origin_;
  s.clock_fixed = options_.now.has_value();

  scene_ = std::make_unique<Scene>(s);
  scene_->set_screen_size(options_.width, options_.height);
  ScriptedPicker* picker = picker_.get();
  scene_->late_hooks.push_back([picker](float) { picker->poll(); });
  set_current_scene(scene_.get());
#ifdef __EMSCRIPTEN__
  // the page's first frame waits for the scene: only what it shows is built before it
  const bool lazy = !platform_.headless;
#else
  const bool lazy = false;
#endif
  build_terminal_scene(*scene_, lazy);
  scene_->load();
}

// A scene left to the system at exit, reachable from here to the end.
Scene* scene_left_at_exit = nullptr;

void Host::end_run() {
  if (scene_) {
    // the wall clock runs on across a restart
    clock_origin_ += scene_->time();
    if (current_scene() == scene_.get()) set_current_scene(nullptr);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    if (leave_scene_) {
      // what a routine's frame holds (a batch of writes) is let go; the objects hold memory only,
      // and stay reachable from here
      scene_->end_routines();
      scene_left_at_exit = scene_.release();
    }
#endif
    scene_.reset();
  }
  pictures_.reset();
  picker_.reset();
  http_.reset();
  device_.reset();
  face_device_.reset();
  store_.reset();
}

void Host::restart() {
  log_line("qiongzhou: restart");
  // the new run draws on the same screen as the last (the page and the window size theirs
  // only when it changes)
  Vec2 size = scene_ ? scene_->screen_size() : Vec2(static_cast<float>(options_.width), static_cast<float>(options_.height));
  end_run();
  build_run();
  scene_->set_screen_size(static_cast<int>(size.x), static_cast<int>(size.y));
}

}  // namespace qz
