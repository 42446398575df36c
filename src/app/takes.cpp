#include "app/takes.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "app/host.hpp"
#include "app/on_set.hpp"
#include "engine/core/log.hpp"
#include "engine/store/store.hpp"
#include "engine/ui/widgets.hpp"
#include "shell/screen_router.hpp"

#ifdef __EMSCRIPTEN__
#include "engine/platform/web/page_bridge.hpp"
#endif

namespace qz {
namespace {

using nlohmann::json;

#ifndef __EMSCRIPTEN__
constexpr size_t kMaxTakeBytes = 8u << 20;  // a take file larger than this is not one
#endif
// Panels sit a few levels below the canvas; deeper objects are the panels' own parts, which
// their controllers set as the panel opens.
constexpr int kPanelDepth = 6;

// Each object as "path#k" (k counts siblings of the same name before it), so that two objects
// of one name stay apart.
void walk(Object& o, const std::string& prefix, int depth, std::vector<std::pair<std::string, Object*>>& out) {
  if (depth > kPanelDepth) return;
  std::map<std::string, int> seen;
  for (auto& ch : o.children()) {
    if (ch->destroyed()) continue;
    int k = seen[ch->name]++;
    std::string p = prefix + "/" + ch->name + "#" + std::to_string(k);
    out.emplace_back(p, ch.get());
    walk(*ch, p, depth + 1, out);
  }
}

ScreenRouter* router(Scene& scene) {
  Object* r = scene.canvas().find("UIcontroller");
  return r ? r->get<ScreenRouter>() : nullptr;
}

#ifdef __EMSCRIPTEN__
std::string item_of(const std::string& name) { return "qiongzhou/take/" + name; }
// localStorage lists no keys by prefix: the names are kept in an item of their own
constexpr const char* kIndexItem = "qiongzhou/takes";
std::vector<std::string> index_names() {
  std::vector<std::string> out;
  auto v = page::storage_get(kIndexItem);
  if (!v) return out;
  json j = json::parse(*v, nullptr, false);
  if (!j.is_array()) return out;
  for (auto& n : j)
    if (n.is_string() && !check_on_set_name(n.get<std::string>())) out.push_back(n.get<std::string>());
  std::sort(out.begin(), out.end());
  return out;
}
#endif

}  // namespace

std::string capture_take(Host& host) {
  json j;
  j["version"] = 1;
  json store = json::array();
  for (const PrefEntry& e : host.store().all()) {
    json p;
    p["key"] = e.key;
    switch (e.type) {
      case PrefType::Text: p["type"] = "text"; p["value"] = e.text; break;
      case PrefType::Int: p["type"] = "int"; p["value"] = e.i; break;
      case PrefType::Float: p["type"] = "float"; p["value"] = static_cast<double>(e.f); break;
    }
    store.push_back(std::move(p));
  }
  j["store"] = std::move(store);
  Scene& scene = host.scene();
  ScreenRouter* r = router(scene);
  j["screen"] = r ? r->currentUIid : -1;
  // each panel's look: shown or not, its scale and place (panels open by tweens of them), and
  // its alpha (the backdrops that dim)
  json objects = json::object();
  std::vector<std::pair<std::string, Object*>> objs;
  walk(scene.canvas(), "", 0, objs);
  for (auto& [p, o] : objs) {
    Vec3 sc = o->local_scale(), pos = o->local_position();
    json e = json::array({o->active_self(), sc.x, sc.y, sc.z, pos.x, pos.y, pos.z});
    if (auto* g = o->get<Graphic>()) e.push_back(g->alpha());
    objects[p] = std::move(e);
  }
  j["objects"] = std::move(objects);
  Vec2 size = scene.screen_size();
  j["size"] = json::array({size.x, size.y});
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<std::string> apply_take(Host& host, const std::string& text, bool as_start) {
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("store") || !j["store"].is_array())
    return std::string("the take does not read as a take");
  // checked whole before anything changes
  std::vector<PrefEntry> entries;
  for (auto& p : j["store"]) {
    if (!p.is_object() || !p.contains("key") || !p["key"].is_string() || !p.contains("type") ||
        !p["type"].is_string() || !p.contains("value"))
      return std::string("the take's store is damaged");
    PrefEntry e;
    e.key = p["key"].get<std::string>();
    std::string type = p["type"].get<std::string>();
    const json& v = p["value"];
    if (type == "text" && v.is_string()) {
      e.type = PrefType::Text;
      e.text = v.get<std::string>();
    } else if (type == "int" && v.is_number_integer()) {
      e.type = PrefType::Int;
      e.i = v.get<int32_t>();
    } else if (type == "float" && v.is_number()) {
      e.type = PrefType::Float;
      e.f = static_cast<float>(v.get<double>());
    } else {
      return "the take's store entry " + e.key + " is damaged";
    }
    entries.push_back(std::move(e));
  }
  int screen = j.contains("screen") && j["screen"].is_number_integer() ? j["screen"].get<int>() : -1;

  Store& st = host.store();
  {
    StoreBatch batch(st);
    for (const PrefEntry& e : st.all()) {
      bool kept = std::any_of(entries.begin(), entries.end(), [&](const PrefEntry& t) { return t.key == e.key; });
      if (!kept) st.del(e.key);
    }
    for (const PrefEntry& e : entries) {
      switch (e.type) {
        case PrefType::Text: st.set_str(e.key, e.text); break;
        case PrefType::Int: st.set_int(e.key, e.i); break;
        case PrefType::Float: st.set_float(e.key, e.f); break;
      }
    }
    if (!batch.commit()) return std::string("the store could not be written");
  }
  // a scene built anew over the restored store shows what a start over it would; the screen
  // size is the face's, not the flag's
  Vec2 size = host.scene().screen_size();
  host.restart();
  Scene& scene = host.scene();
  scene.set_screen_size(static_cast<int>(size.x), static_cast<int>(size.y));
  if (as_start) return std::nullopt;
  // the router picks its first screen in its first frame: a frame that takes no time runs it
  scene.step(0.0f);
  ScreenRouter* r = router(scene);
  if (r && screen >= 0 && r->currentUIid != screen) r->ChangeUI(screen);
  // a take is the state it was saved in: what a start would bring up later (the about panel
  // after 2 s, the notice after 10 s) does not come, and no opening animation plays over it
  if (r) r->stop_all();
  bool same_size = false;
  if (j.contains("size") && j["size"].is_array() && j["size"].size() == 2 && j["size"][0].is_number() &&
      j["size"][1].is_number())
    same_size = j["size"][0].get<float>() == size.x && j["size"][1].get<float>() == size.y;
  if (j.contains("objects") && j["objects"].is_object()) {
    const json& saved = j["objects"];
    std::vector<std::pair<std::string, Object*>> objs;
    walk(scene.canvas(), "", 0, objs);
    for (auto& [p, o] : objs) {
      auto it = saved.find(p);
      if (it == saved.end() || !it->is_array() || it->size() < 7 || !(*it)[0].is_boolean()) continue;
      const json& e = *it;
      bool numbers = true;
      for (size_t i = 1; i < e.size(); ++i) numbers = numbers && e[i].is_number();
      if (!numbers) continue;
      scene.tweens().kill_owner(o);
      bool on = e[0].get<bool>();
      if (o->active_self() != on) o->set_active(on);
      o->set_local_scale(Vec3(e[1].get<float>(), e[2].get<float>(), e[3].get<float>()));
      // places laid out for another screen size are the layout's to make
      if (same_size) o->set_local_position(Vec3(e[4].get<float>(), e[5].get<float>(), e[6].get<float>()));
      if (e.size() > 7)
        if (auto* g = o->get<Graphic>()) g->set_alpha(e[7].get<float>());
    }
  }
  return std::nullopt;
}

std::optional<std::string> TakeShelf::write(const std::string& name, const std::string& text) {
#ifdef __EMSCRIPTEN__
  if (!page::storage_set(item_of(name), text)) return std::string("the browser's storage refused the take (full?)");
  std::vector<std::string> names = index_names();
  if (std::find(names.begin(), names.end(), name) == names.end()) {
    names.push_back(name);
    std::sort(names.begin(), names.end());
    page::storage_set(kIndexItem, json(names).dump());
  }
  return std::nullopt;
#else
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path dir = fs::path(dir_) / "takes";
  fs::create_directories(dir, ec);
  if (ec) return "cannot make " + dir.string() + ": " + ec.message();
  fs::path final_path = dir / (name + ".json");
  fs::path tmp = dir / (name + ".json.tmp");
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return "cannot write " + tmp.string() + ": " + std::strerror(errno);
  size_t off = 0;
  while (off < text.size()) {
    ssize_t n = ::write(fd, text.data() + off, text.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return "cannot write " + tmp.string() + ": " + std::strerror(err);
    }
    off += static_cast<size_t>(n);
  }
  // on disk before it replaces the old one: a power cut leaves the old take or the new one
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return "cannot write " + tmp.string() + ": " + std::strerror(err);
  }
  if (::rename(tmp.c_str(), final_path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return "cannot write " + final_path.string() + ": " + std::strerror(err);
  }
  if (int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return std::nullopt;
#endif
}

std::optional<std::string> TakeShelf::read(const std::string& name, std::string& text) const {
#ifdef __EMSCRIPTEN__
  auto v = page::storage_get(item_of(name));
  if (!v) return "there is no take \"" + name + "\"";
  text = *v;
  return std::nullopt;
#else
  namespace fs = std::filesystem;
  fs::path p = fs::path(dir_) / "takes" / (name + ".json");
  std::error_code ec;
  auto st = fs::symlink_status(p, ec);
  if (ec || !fs::exists(st)) return "there is no take \"" + name + "\"";
  if (!fs::is_regular_file(st)) return p.string() + " is not a regular file";
  auto size = fs::file_size(p, ec);
  if (ec || size > kMaxTakeBytes) return p.string() + " is too large for a take";
  std::ifstream in(p, std::ios::binary);
  if (!in) return "cannot read " + p.string();
  text.assign(static_cast<size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(size));
  text.resize(static_cast<size_t>(in.gcount()));
  return std::nullopt;
#endif
}

std::optional<std::string> TakeShelf::save(Host& host, const std::string& name) {
  if (auto e = check_on_set_name(name)) return "take \"" + name + "\": " + *e;
  return write(name, capture_take(host));
}

std::optional<std::string> TakeShelf::restore(Host& host, const std::string& name, bool as_start) {
  if (auto e = check_on_set_name(name)) return "take \"" + name + "\": " + *e;
  std::string text;
  if (auto e = read(name, text)) return e;
  if (auto e = apply_take(host, text, as_start)) return "take \"" + name + "\": " + *e;
  return std::nullopt;
}

bool TakeShelf::has(const std::string& name) const {
  std::string text;
  return !check_on_set_name(name) && !read(name, text);
}

std::vector<std::string> TakeShelf::names() const {
  std::vector<std::string> out;
#ifdef __EMSCRIPTEN__
  out = index_names();
#else
  namespace fs = std::filesystem;
  std::error_code ec;
  for (auto it = fs::directory_iterator(fs::path(dir_) / "takes", ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::string f = it->path().filename().string();
    if (f.size() > 5 && f.compare(f.size() - 5, 5, ".json") == 0) {
      std::string n = f.substr(0, f.size() - 5);
      if (!check_on_set_name(n)) out.push_back(n);
    }
  }
  std::sort(out.begin(), out.end());
#endif
  return out;
}

}  // namespace qz
