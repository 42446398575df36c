#pragma once
// Pictures and sounds the scene uses, found by name in the assets folder.
#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/ui/widgets.hpp"

namespace qz {

struct AudioClip;

class Assets {
 public:
  // dir holds pictures/NAME.png and sounds/NAME.wav. A pictures/later.txt (one name a line)
  // lists pictures that arrive after start (the page sends them after its first frame): their
  // sprites take the path they will have, so screens are built as for a picture that is there,
  // and draw nothing until picture_arrived(name).
  explicit Assets(std::string dir);
  const std::string& dir() const { return dir_; }
  // A picture by name; a name with no file gives a sprite that draws nothing (logged once).
  std::shared_ptr<Sprite> sprite(const std::string& name);
  // A picture decoded from a user's file, scaled down to max_dim; null if it does not decode.
  std::shared_ptr<Sprite> sprite_from_file(const std::string& path, int max_dim = 1024);
  std::shared_ptr<AudioClip> clip(const std::string& name);
  // A listed picture's file is now in place: its sprite decodes it on the next draw. False for a
  // name that was not listed.
  bool picture_arrived(const std::string& name);
  bool picture_pending(const std::string& name) const { return later_.count(name) > 0; }
  // The folder found next to the program or in the source tree.
  static std::string default_dir();

 private:
  std::string dir_;
  std::map<std::string, std::shared_ptr<Sprite>> sprites_;
  std::map<std::string, std::shared_ptr<AudioClip>> clips_;
  std::set<std::string> later_;  // listed and not arrived yet
};

}  // namespace qz
