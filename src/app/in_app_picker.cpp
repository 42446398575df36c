/*
 * Shows a picture chooser as an overlay inside the running scene, and for the window decides
 * between it and the desktop's choosers. Opening it builds the overlay and keeps the caller's
 * callback; tiles, buttons and keys all end in answer, which takes the overlay down and only
 * records the result. The callback runs later, from poll, so poll has to be called regularly for a
 * choice to arrive. The held callback also marks the chooser as busy, and a second request
 * meanwhile gets an empty answer at once.
 */
#include "app/in_app_picker.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/log.hpp"
#include "engine/platform/image.hpp"
#include "shell/hud_kit.hpp"
#include "shell/panel_dim.hpp"

namespace fs = std::filesystem;

namespace qz {

namespace {
constexpr size_t kMaxListed = 200;  // the newest; older ones wait for the desktop's own chooser
constexpr int kColumns = 4;
constexpr int kThumb = 192;             // pixels a thumbnail is decoded at, at most
const Vec2 kDialog{1520, 900};
const Vec2 kCell{262, 206}, kGap{12, 12};
const float kGridTop = hud::kDialogBodyTop + 48, kPlacesW = 270;

std::string lower(std::string s) {
  // The cast matters for bytes above 127, as in UTF-8 names: tolower is undefined for negative
  // values.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// /proc/mounts escapes blanks and the like as \ooo
std::string unescape_mount(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // "\040" runs through 0, 4 and 32 and becomes a blank. A backslash without three octal digits
    // after it is copied as it stands.
    if (s[i] == '\\' && i + 3 < s.size()) {
      int v = 0;
      bool ok = true;
      for (size_t k = 1; k <= 3; ++k) {
        char c = s[i + k];
        ok = ok && c >= '0' && c <= '7';
        v = v * 8 + (c - '0');
      }
      if (ok) {
        out += char(v);
        i += 3;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

std::shared_ptr<Sprite> sprite_of(const std::string& path, std::shared_ptr<Pixels> px) {
  // Without pixels there is no sprite, so the tile keeps just its file name.
  if (!px) return nullptr;
  auto s = std::make_shared<Sprite>();
  s->name = fs::path(path).filename().string();
  s->path = path;
  s->from_file = true;
  // The size is read before px is moved into the sprite below.
  s->w = px->w;
  s->h = px->h;
  s->pixels = std::move(px);
  return s;
}
}  // namespace

// The overlay's own part: its keys, its thumbnails as they are decoded, the place shown.
class PickerView : public Component {
  QZ_COMPONENT(PickerView)
 public:
  InAppPicker* picker = nullptr;
  Object* grid = nullptr;       // the scroll view's content
  ScrollView* view = nullptr;
  Text* folder = nullptr;
  Text* empty = nullptr;
  std::vector<Button*> place_buttons;
  std::vector<InAppPicker::Place> places;
  // files and tiles run in parallel: tile k stands for file k, and selected indexes both.
  std::vector<std::string> files;
  std::vector<Button*> tiles;
  // -1 when the shown folder has no pictures.
  int selected = -1;

  // Replaces the tiles with those of place i, starts their thumbnails and selects the first one.
  void show_place(size_t i) {
    if (i >= places.size()) return;
    for (size_t k = 0; k < place_buttons.size(); ++k) place_buttons[k]->selected = k == i;
    folder->text = places[i].path;
    for (Button* b : tiles) scene().destroy(&b->object());
    tiles.clear();
    // Waiting jobs point at images inside the tiles just destroyed, so they must go too, or
    // on_frame would write through stale pointers.
    jobs_.clear();
    files = InAppPicker::list_pictures(places[i].path);
    empty->object().set_active(files.empty());
    PictureDecoder* decoder = scene().services().pictures;
    for (size_t k = 0; k < files.size(); ++k) {
      const std::string& path = files[k];
      Button& b = hud::button(*grid, "file" + std::to_string(k), "", hud::centered(kCell), 22);
      Object& thumb = hud::node(b.object(), "thumb", hud::Place{{kCell.x - 20, kCell.y - 60}, {0, -10}, {0.5f, 1}, {0.5f, 1}});
      Image& img = thumb.add<Image>();
      img.preserve_aspect = true;
      img.raycast = false;
      img.solid = false;  // nothing until the thumbnail is there
      Text& name = hud::text(b.object(), "name", fs::path(path).filename().string(),
                             hud::Place{{kCell.x - 20, 36}, {0, 8}, {0.5f, 0}, {0.5f, 0}}, 22, TextAlign::Center);
      name.wrap = false;
      // The path is captured by copy, because files is replaced when another place is shown.
      b.add_listener([this, path] { picker->answer(path); });
      tiles.push_back(&b);
      // Headless runs, and scenes without a decoder, decode on the spot, so their thumbnails are
      // set before this method returns. Otherwise on_frame picks up each one when it is ready.
      if (decoder && !scene().services().headless)
        jobs_.push_back({decoder->decode(path, kThumb), &img});
      else
        img.sprite = sprite_of(path, PictureDecoder::decode_now(path, kThumb, ""));
    }
    grid->get<GridLayout>()->layout();
    select(files.empty() ? -1 : 0);
    if (view) view->set_vertical_normalized(1.0f);
  }

  // Moves the highlight to tile i and scrolls only if its row is out of view; -1 clears the
  // selection.
  void select(int i) {
    // After a change of place, selected may still hold an index from the longer list before it,
    // hence the bounds check.
    if (selected >= 0 && size_t(selected) < tiles.size()) tiles[size_t(selected)]->selected = false;
    selected = i;
    if (i < 0 || size_t(i) >= tiles.size()) return;
    tiles[size_t(i)]->selected = true;
    // keep the chosen row in the view
    int rows = (int(tiles.size()) + kColumns - 1) / kColumns;
    Vec2 vs = view ? view->viewport->size() : Vec2(0, 0);
    // A row takes 206 + 12 = 218 units, so a view 600 high counts as showing 2 whole rows.
    int shown = std::max(1, int(vs.y / (kCell.y + kGap.y)));
    if (view && rows > shown) {
      int row = i / kColumns;
      // 1 is the top of the list and 0 the bottom. The position puts the chosen row last in the
      // view: with 10 rows, 2 shown and row 5 chosen, v is 1 - 4/8 = 0.5, which shows rows 4 and
      // 5.
      float v = 1.0f - std::clamp(float(row - shown + 1) / float(rows - shown), 0.0f, 1.0f);
      float now = view->vertical_normalized();
      // The same scale read backwards gives the first row now in view: at 0.5 with 8 hidden rows
      // it is row 4.
      float top_row = (1.0f - now) * float(rows - shown);
      if (float(row) < top_row || float(row) > top_row + float(shown) - 1) view->set_vertical_normalized(v);
    }
  }

  bool on_key(const KeyEvent& k) override {
    // Left unhandled, so this one combination can still act outside the chooser.
    if (k.ctrl && k.key == Key::Q) return false;
    int n = int(tiles.size());
    switch (k.key) {
      case Key::Escape: picker->answer(std::nullopt); break;
      case Key::Enter:
        // With nothing selected Enter does nothing and the chooser stays open.
        if (selected >= 0 && selected < n) picker->answer(files[size_t(selected)]);
        break;
      case Key::Left: if (n) select(std::max(0, selected - 1)); break;
      case Key::Right: if (n) select(std::min(n - 1, selected + 1)); break;
      case Key::Up: if (n) select(selected - kColumns >= 0 ? selected - kColumns : selected); break;
      // Down stays put where no tile lies straight below: with 10 tiles, 7 + 4 = 11 is past the
      // end.
      case Key::Down: if (n) select(selected + kColumns < n ? selected + kColumns : selected); break;
      case Key::Home: if (n) select(0); break;
      case Key::End: if (n) select(n - 1); break;
      default: break;
    }
    return true;  // nothing behind the chooser acts on a key
  }

 protected:
  void on_frame(float) override {
    // The index moves on only past unfinished jobs, since erasing one shifts the next into its
    // slot.
    for (size_t i = 0; i < jobs_.size();) {
      if (!jobs_[i].job->ready()) {
        ++i;
        continue;
      }
      jobs_[i].image->sprite = sprite_of(jobs_[i].job->path(), jobs_[i].job->pixels());
      jobs_.erase(jobs_.begin() + long(i));
    }
  }

 private:
  // The image belongs to a tile and is not owned here; a job must not outlive the tiles it was
  // started for.
  struct Job {
    std::shared_ptr<PictureDecoder::Job> job;
    Image* image;
  };
  std::vector<Job> jobs_;
};

// The scene is asked for through a function each time, because a restart replaces it. A folder
// that is not empty stands in for the whole list of places.
InAppPicker::InAppPicker(std::function<Scene*()> scene, std::string folder)
    : scene_(std::move(scene)), folder_(std::move(folder)) {}

std::string InAppPicker::pictures_folder() {
  // XDG user dirs name the folder in the user's language
  const char* home = std::getenv("HOME");
  std::string h = home ? home : "";
  const char* cfg = std::getenv("XDG_CONFIG_HOME");
  // An empty XDG_CONFIG_HOME counts as unset.
  fs::path dirs = cfg && *cfg ? fs::path(cfg) / "user-dirs.dirs" : fs::path(h) / ".config/user-dirs.dirs";
  std::ifstream f(dirs);
  std::string line;
  while (std::getline(f, line)) {
    const std::string key = "XDG_PICTURES_DIR=\"";
    // The key must start the line, so a commented-out entry is passed over; the first match
    // decides.
    if (line.rfind(key, 0) != 0) continue;
    std::string v = line.substr(key.size());
    if (!v.empty() && v.back() == '"') v.pop_back();
    // With HOME=/home/u, "$HOME/Bilder" loses its first 5 characters and becomes "/home/u/Bilder".
    if (v.rfind("$HOME", 0) == 0) v = h + v.substr(5);
    return v;
  }
  return (fs::path(h) / "Pictures").string();
}

// Lists the pictures folder, the home folder and then mounted media, leaving out those that are
// not there. The error_code forms keep an unreachable folder from throwing.
std::vector<InAppPicker::Place> InAppPicker::places() {
  std::vector<Place> out;
  std::error_code ec;
  std::string pics = pictures_folder();
  if (fs::is_directory(pics, ec)) out.push_back({"图片", pics});
  const char* home = std::getenv("HOME");
  if (home && *home && fs::is_directory(home, ec)) out.push_back({"主目录", home});
  std::ifstream mounts("/proc/self/mounts");
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream in(line);
    std::string dev, at;
    in >> dev >> at;
    at = unescape_mount(at);
    bool media = at.rfind("/media/", 0) == 0 || at.rfind("/run/media/", 0) == 0 || at.rfind("/mnt/", 0) == 0;
    if (!media || !fs::is_directory(at, ec)) continue;
    bool seen = false;
    // A mount point may appear more than once in the table, but gets one entry.
    for (const Place& p : out) seen = seen || p.path == at;
    if (!seen) out.push_back({fs::path(at).filename().string(), at});
  }
  return out;
}

// Looks at the folder itself, not its subfolders. A folder that cannot be read gives an empty list
// rather than an exception.
std::vector<std::string> InAppPicker::list_pictures(const std::string& folder) {
  struct Entry {
    std::string path;
    fs::file_time_type when;
  };
  std::vector<Entry> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string ext = lower(it->path().extension().string());
    // The extension alone decides, in either case of letters; the contents are not looked at.
    if (ext != ".png" && ext != ".jpg" && ext != ".jpeg") continue;
    std::error_code tec;
    // A file whose time cannot be read is still listed: it gets the earliest time and so sorts
    // last.
    found.push_back({it->path().string(), it->last_write_time(tec)});
  }
  std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
    // Equal times fall back to the path, since directory order is unspecified and the tiles should
    // not change places between openings.
    return a.when != b.when ? a.when > b.when : a.path < b.path;
  });
  std::vector<std::string> out;
  for (size_t i = 0; i < found.size() && i < kMaxListed; ++i) out.push_back(found[i].path);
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
    // With no scene to draw on, the empty answer still goes out through poll, not from inside this
    // call.
    ready_ = true;
    answer_.reset();
    return;
  }
  std::vector<Place> where = folder_.empty() ? places() : std::vector<Place>{{"图片", folder_}};
  // There is always at least one place, so show_place(0) below has something to show, if only the
  // note that no pictures were found.
  if (where.empty()) where.push_back({"图片", pictures_folder()});

  Object& o = hud::fill(scene->canvas(), "picker");
  Image& dim = o.add<Image>();
  dim.color = hud::kBackdrop;  // it dims and blocks the screen behind
  Object& f = *hud::dialog_panel(o, "frame", "选择图片", "PICTURES // CHOOSE", kDialog).panel;
  auto& v = o.add<PickerView>();
  v.picker = this;
  v.places = where;
  // Button i opens place i. At 76 units apart, eight buttons take up 608 of the dialog's 900 in
  // height.
  for (size_t i = 0; i < where.size() && i < 8; ++i) {
    Button& b = hud::button(f, "place" + std::to_string(i), where[i].label,
                            hud::top_left({kPlacesW - 30, 64}, {hud::kDialogMargin, hud::kDialogBodyTop + float(i) * 76}), 26);
    PickerView* vp = &v;
    b.add_listener([vp, i] { vp->show_place(i); });
    v.place_buttons.push_back(&b);
  }
  const float gx = hud::kDialogMargin + kPlacesW;
  const float gw = kDialog.x - gx - hud::kDialogMargin;
  v.folder = &hud::text(f, "folder", "", hud::top_left({gw, 36}, {gx, hud::kDialogBodyTop}), 22, TextAlign::Left, hud::kDim);
  v.folder->wrap = false;
  const float gh = kDialog.y - kGridTop - hud::kDialogMargin - hud::kDialogRowH - 24;
  Object& sv = hud::node(f, "files", hud::top_left({gw, gh}, {gx, kGridTop}));
  Object& port = hud::fill(sv, "Viewport");
  port.add<RectMask>();
  port.add<Image>().color = Color{0, 0, 0, 0.01f};  // catches the wheel and drags between tiles
  Object& grid = hud::node(port, "Content", hud::Place{{gw, gh}, {0, 0}, {0.5f, 1}, {0.5f, 1}});
  auto& gl = grid.add<GridLayout>();
  // Four columns need 4 * 262 + 3 * 12 = 1084 units of width, to be kept within gw when cell, gap
  // or dialog sizes change.
  gl.cell_size = kCell;
  gl.spacing = kGap;
  gl.columns = kColumns;
  gl.fit_content = true;
  auto& view = sv.add<ScrollView>();
  view.viewport = &port;
  view.content = &grid;
  view.horizontal = false;
  v.grid = &grid;
  v.view = &view;
  v.empty = &hud::text(f, "empty", "这里没有 PNG 或 JPEG 图片", hud::top_left({gw, 60}, {gx, kGridTop + gh / 2 - 30}), 30,
                       TextAlign::Center, hud::kDim);
  Button& ok = hud::dialog_button(f, "ok", "选择", 0, 2);
  PickerView* vp = &v;
  ok.add_listener([vp] {
    // The check covers an empty folder, where this button does nothing.
    if (vp->selected >= 0 && size_t(vp->selected) < vp->files.size()) vp->picker->answer(vp->files[size_t(vp->selected)]);
  });
  Button& cancel = hud::dialog_button(f, "cancel", "取消", 1, 2);
  cancel.add_listener([this] { answer(std::nullopt); });
  overlay_ = &o;
  // Remembered so that answer and poll can tell whether the overlay's scene is still the current
  // one.
  overlay_scene_ = scene;
  // Comes last because it uses the folder line, grid, view and empty note set above.
  v.show_place(0);
}

// Records the choice, or nullopt for a cancel, without calling the callback. The overlay is
// destroyed only while its scene is current; after a change of scene the pointer is merely
// dropped.
void InAppPicker::answer(std::optional<std::string> path) {
  if (!overlay_) return;  // answered already this frame
  // the overlay goes at the end of the frame; the answer is given from poll, as pickers do
  if (overlay_scene_ && overlay_scene_ == (scene_ ? scene_() : nullptr)) overlay_scene_->destroy(overlay_);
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
  // The callback is taken out and the state cleared before it runs, so that it may itself call
  // pick again.
  Done d = std::move(done_);
  done_ = nullptr;
  ready_ = false;
  std::optional<std::string> r = std::move(answer_);
  // A moved-from optional still counts as holding a value, so it is emptied here.
  answer_.reset();
  d(std::move(r));
}

// The portal comes first; the others are tried only when it is not usable. The callback is handed
// to exactly one chooser.
void WindowPicker::pick(Done done) {
  if (portal_.usable())
    portal_.pick(std::move(done));
  else
    without_portal(std::move(done));
}

// The in-app chooser comes last, as the one that needs no outside program.
void WindowPicker::without_portal(Done done) {
  if (zenity_.available())
    zenity_.pick(std::move(done));
  else if (kdialog_.available())
    kdialog_.pick(std::move(done));
  else
    inapp_.pick(std::move(done));
}

}  // namespace qz
