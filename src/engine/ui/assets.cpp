/*
 * Finds pictures and sounds by name under one folder and keeps one shared object for each name, so
 * repeated requests get the same sprite or clip. The constructor reads the list of late pictures;
 * sprite() gives those a path before their file exists, and picture_arrived() takes a name off the
 * list and lets a failed decode be tried again. sprite_from_file() stands apart: it decodes at
 * once and stores nothing in the maps.
 */
#include "engine/ui/assets.hpp"
#include "engine/core/log.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>

#include "engine/platform/audio.hpp"
#include "engine/platform/image.hpp"

namespace qz {

namespace {

bool is_dir(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string file_name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Assets::Assets(std::string dir) : dir_(std::move(dir)) {
  // Without this file the stream fails to open, the loop does not run and no picture counts as
  // late.
  std::ifstream later(dir_ + "/pictures/later.txt");
  for (std::string line; std::getline(later, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    // a name, never a path
    if (!line.empty() && line.find('/') == std::string::npos && line.find("..") == std::string::npos)
      later_.insert(line);
  }
}

std::shared_ptr<Sprite> Assets::sprite(const std::string& name) {
  if (name.empty()) return nullptr;
  auto it = sprites_.find(name);
  if (it != sprites_.end()) return it->second;
  auto s = std::make_shared<Sprite>();
  s->name = name;
  std::string path = dir_ + "/pictures/" + name + ".png";
  if (is_file(path) || later_.count(name))
    s->path = path;
  else
    log_warn("assets: no picture " + name + " (" + path + ")");
  // Kept even when no path was found, so a file that turns up afterwards under an unlisted name is
  // not noticed.
  sprites_[name] = s;
  return s;
}

std::shared_ptr<Sprite> Assets::sprite_from_file(const std::string& path, int max_dim) {
  if (path.empty()) return nullptr;
  auto px = decode_image_file(path, max_dim);
  if (!px) {
    log_warn("assets: picture " + path + " does not decode");
    return nullptr;
  }
  auto s = std::make_shared<Sprite>();
  s->name = file_name(path);
  s->path = path;
  s->from_file = true;
  // The size is read before px is moved into the sprite.
  s->w = px->w;
  s->h = px->h;
  s->pixels = std::move(px);
  return s;
}

bool Assets::picture_arrived(const std::string& name) {
  // erase() reports whether the name was still listed, so a second call for the same picture
  // returns false.
  if (!later_.erase(name)) return false;
  auto it = sprites_.find(name);
  if (it != sprites_.end() && !it->second->pixels) it->second->decode_failed = false;  // tried before it came
  return true;
}

std::shared_ptr<AudioClip> Assets::clip(const std::string& name) {
  if (name.empty()) return nullptr;
  auto it = clips_.find(name);
  if (it != clips_.end()) return it->second;
  // a missing file gives a clip of length 0 (load_clip says why)
  auto c = load_clip(name, dir_ + "/sounds/" + name + ".wav");
  clips_[name] = c;
  return c;
}

std::string Assets::default_dir() {
  char buf[PATH_MAX];
  // readlink() writes no terminator, hence the byte held back for it. On failure the search goes
  // on with the source tree.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) {
    buf[n] = '\0';
    std::string exe(buf);
    std::string dir = exe.substr(0, exe.find_last_of('/'));
    // The program's own folder is tried first, then one and two levels up. A candidate counts only
    // if it contains a pictures folder.
    for (const std::string& cand : {dir + "/assets", dir + "/../assets", dir + "/../../assets"})
      if (is_dir(cand + "/pictures")) return cand;
  }
#ifdef QZ_SOURCE_DIR
  if (is_dir(std::string(QZ_SOURCE_DIR) + "/assets")) return std::string(QZ_SOURCE_DIR) + "/assets";
#endif
  // Last resort, relative to the working directory and not checked for existence.
  return "assets";
}

}  // namespace qz
