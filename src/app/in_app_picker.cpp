#include "app/in_app_picker.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/core/log.hpp"
#include "shell/hud_kit.hpp"

namespace fs = std::filesystem;

namespace qz {

namespace {
constexpr size_t kMaxListed = 60;  // one screenful of rows in the scroll list

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

InAppPicker::InAppPicker(std::function<Scene*()> scene, std::string folder)
    : scene_(std::move(scene)), folder_(std::move(folder)) {}

std::string InAppPicker::pictures_folder() {
  // XDG user dirs name the folder in the user's language
  const char* home = std::getenv("HOME");
  std::string h = home ? home : "";
  const char* cfg = std::getenv("XDG_CONFIG_HOME");
  fs::path dirs = cfg && *cfg ? fs::path(cfg) / "user-dirs.dirs" : fs::path(h) / ".config/user-dirs.dirs";
  std::ifstream f(dirs);
  std::string line;
  while (std::getline(f, line)) {
    const std::string key = "XDG_PICTURES_DIR=\"";
    if (line.rfind(key, 0) != 0) continue;
    std::string v = line.substr(key.size());
    if (!v.empty() && v.back() == '"') v.pop_back();
    if (v.rfind("$HOME", 0) == 0) v = h + v.substr(5);
    return v;
  }
  return (fs::path(h) / "Pictures").string();
}

std::vector<std::string> InAppPicker::list_pictures(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string ext = lower(it->path().extension().string());
    if (ext == ".png" || ext == ".jpg" || ext == ".jpeg") out.push_back(it->path().string());
  }
  std::sort(out.begin(), out.end());
  if (out.size() > kMaxListed) out.resize(kMaxListed);
  return out;
}

void InAppPicker::pick(Done done) {
  if (done_) {  // one chooser at a time
    if (done) done(std::nullopt);
    return;
  }
  done_ = std::move(done);
  Scene* scene = scene_ ? scene_() : nullptr;
  if (!scene) {
    ready_ = true;
    answer_.reset();
    return;
  }
  std::string folder = folder_.empty() ? pictures_folder() : folder_;
  std::vector<std::string> files = list_pictures(folder);

  Object& o = hud::fill(scene->canvas(), "picker");
  Image& dim = o.add<Image>();
  dim.color = Color{0, 0, 0, 0.6f};
  Image& frame = hud::panel(o, "frame", {0, 0}, {1100, 820});
  Object& f = frame.object();
  hud::text(f, "title", "选择图片", 40, {-380, 360}, {300, 60});
  hud::text(f, "folder", folder, 22, {120, 362}, {700, 40}, TextAlign::Right, hud::kDim);
  Button& cancel = hud::button(f, "cancel", "取消", {430, -360}, {180, 64});
  cancel.add_listener([this] { answer(std::nullopt); });
  if (files.empty())
    hud::text(f, "empty", "图片文件夹中没有 PNG 或 JPEG 图片", 30, {0, 0}, {900, 60}, TextAlign::Center,
              hud::kDim);
  // two columns of file names
  for (size_t i = 0; i < files.size(); ++i) {
    float x = i % 2 == 0 ? -260.0f : 260.0f;
    float y = 280.0f - static_cast<float>(i / 2) * 60.0f;
    if (y < -300) break;
    std::string name = fs::path(files[i]).filename().string();
    Button& b = hud::button(f, "file" + std::to_string(i), name, {x, y}, {500, 52}, 24);
    std::string path = files[i];
    b.add_listener([this, path] { answer(path); });
  }
  overlay_ = &o;
  overlay_scene_ = scene;
}

void InAppPicker::answer(std::optional<std::string> path) {
  // the overlay goes at the end of the frame; the answer is given from poll, as pickers do
  if (overlay_ && overlay_scene_ == (scene_ ? scene_() : nullptr)) overlay_scene_->destroy(overlay_);
  overlay_ = nullptr;
  overlay_scene_ = nullptr;
  ready_ = true;
  answer_ = std::move(path);
}

void InAppPicker::poll() {
  // a restart takes the overlay with its scene: that is a cancel
  if (overlay_ && overlay_scene_ != (scene_ ? scene_() : nullptr)) {
    overlay_ = nullptr;
    overlay_scene_ = nullptr;
    ready_ = true;
    answer_.reset();
  }
  if (!ready_ || !done_) return;
  Done d = std::move(done_);
  done_ = nullptr;
  ready_ = false;
  std::optional<std::string> r = std::move(answer_);
  answer_.reset();
  d(std::move(r));
}

void WindowPicker::pick(Done done) {
  if (portal_.usable())
    portal_.pick(std::move(done));
  else
    without_portal(std::move(done));
}

void WindowPicker::without_portal(Done done) {
  if (zenity_.available())
    zenity_.pick(std::move(done));
  else if (kdialog_.available())
    kdialog_.pick(std::move(done));
  else
    inapp_.pick(std::move(done));
}

}  // namespace qz
