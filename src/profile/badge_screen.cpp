/*
 * Shows the work badge: texts come from the profile store, and two pictures, head and code, come
 * from stored paths or from a gallery pick. LoadPictures and PickPicture both end in request,
 * which decodes at once, waits, or queues the job in pending_ for on_frame to finish. Every
 * finished decode passes through apply, which decides between new picture, built-in picture and
 * alert. gameInfo is filled in on_create and read unchecked afterwards, so on_create has to run
 * first.
 */
#include "profile/badge_screen.hpp"

#include <algorithm>

#include "engine/core/log.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/tween.hpp"
#include "engine/platform/device.hpp"
#include "engine/platform/gallery.hpp"
#include "engine/platform/image.hpp"

namespace qz {

// The registered names are the ones build_badge binds by, and several differ from the member:
// text_uegPos fills text_government_post, for instance. Changing a name here means changing its
// bind there.
BadgeScreen::BadgeScreen() {
  field("img_head", img_head);
  field("img_code", img_code);
  field("text_name", text_name);
  field("text_userID", text_userID);
  field("text_workInfo", text_badge_block);
  field("text_uegPos", text_government_post);
  field("text_iqcPos", text_navigator_post);
  field("text_dfBM", text_division);
  field("text_dfPos", text_division_post);
  field("text_bumen", text_department);
  field("btn_changeHead", btn_change_head);
  field("btn_changeCode", btn_change_code);
  scalar("isHead", picking_head);
}

// Both values are joined on without a separator: occupation "X" and id "42" give a second line
// ending in "C-D1X" and a third ending in "D1ID:42".
std::string BadgeScreen::work_info(const std::string& occupation, const std::string& id) {
  return "编  组:CN0952-01\n登 记:C-D1" + occupation + "\n信息码: CN - 0010 / C04 D1ID:" + id;
}

void BadgeScreen::on_create() { gameInfo.emplace(store_of(scene())); }

// Retypes the texts from the store on each show; the pictures are left to on_first_frame and to
// picks.
void BadgeScreen::on_show() { ShowProfile(); }

void BadgeScreen::on_first_frame() {
  if (DeviceFacts* d = scene().services().device) d->start_location();
  // The layout binds no buttons. They are collected from the objects of the bound pictures, so a
  // picture without a Button is shown but cannot be tapped.
  btn_change_head.clear();
  btn_change_code.clear();
  for (Image* img : img_head)
    if (img)
      if (auto* b = img->object().get<Button>()) btn_change_head.push_back(b);
  for (Image* img : img_code)
    if (img)
      if (auto* b = img->object().get<Button>()) btn_change_code.push_back(b);
  // Both head pictures start the same pick. The flag is set before PickPicture because the
  // picker's callback reads it to tell which picture was meant.
  for (Button* b : btn_change_head)
    b->add_listener([this] {
      picking_head = true;
      PickPicture(-1);
    });
  for (Button* b : btn_change_code)
    b->add_listener([this] {
      picking_head = false;
      PickPicture(-1);
    });
  ShowProfile();
  LoadPictures();
}

// Name, number and badge block are emptied and typed in over one second; the position lines are
// set at once. Unbound texts are skipped.
void BadgeScreen::ShowProfile() {
  GameInfo& g = *gameInfo;
  const std::string name = g.GetStr(g.userName);
  const std::string id = g.GetStr(g.userID);
  for (Text* t : text_name)
    if (t) {
      t->text.clear();
      tween_text(*t, name, 1.0f);
    }
  if (text_badge_block) {
    text_badge_block->text.clear();
    tween_text(*text_badge_block, work_info(g.GetStr(g.userWork), id), 1.0f);
  }
  for (Text* t : text_userID)
    if (t) {
      t->text.clear();
      tween_text(*t, id, 1.0f);
    }
  auto set = [](Text* t, std::string s) {
    if (t) t->text = std::move(s);
  };
  set(text_government_post, g.GetStr(g.uegPos));
  set(text_navigator_post, g.GetStr(g.iqcPos));
  set(text_division, g.GetStr(g.dfBumen));
  set(text_division_post, g.GetStr(g.dfpos));
  set(text_department, g.GetStr(g.IDtype));
}

// Null pixels give a null sprite, which apply reads as a failed decode. The name is the part after
// the last slash: "a/b/face.png" gives "face.png", and a path without a slash is kept whole.
std::shared_ptr<Sprite> BadgeScreen::sprite_of(const std::string& path, std::shared_ptr<Pixels> px) {
  if (!px) return nullptr;
  auto s = std::make_shared<Sprite>();
  s->name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  s->path = path;
  s->from_file = true;
  s->w = px->w;
  s->h = px->h;
  // Moved last: px is null after this, so width and height have to be read before it.
  s->pixels = std::move(px);
  return s;
}

// Big photos decode away from the frame: the window keeps drawing while a 48-megapixel picture
// is read. Headless runs wait for it, so scripts stay exact.
void BadgeScreen::request(const std::string& path, bool head, bool picked, int max_dim) {
  // a newer request for the same picture wins
  pending_.erase(std::remove_if(pending_.begin(), pending_.end(), [head](const Pending& p) { return p.head == head; }),
                 pending_.end());
  PictureDecoder* decoder = scene().services().pictures;
  if (!decoder) {
    // reading only: a stored path whose file has gone must not bring an empty file back
    apply(head, picked, path, decode_image_file(path, max_dim));
    return;
  }
  auto job = decoder->decode(path, max_dim);
  if (scene().services().headless) {
    job->wait();
    apply(head, picked, path, job->pixels());
    return;
  }
  // With the erase above, the list holds at most one head entry and one code entry.
  pending_.push_back({std::move(job), head, picked});
}

void BadgeScreen::on_frame(float) {
  // The index moves on only past a job that is still decoding; after an erase the next entry has
  // slid into the same slot.
  for (size_t i = 0; i < pending_.size();) {
    if (!pending_[i].job->ready()) {
      ++i;
      continue;
    }
    // Taken out before the erase because apply still needs the job's path and pixels.
    Pending p = std::move(pending_[i]);
    pending_.erase(pending_.begin() + static_cast<long>(i));
    apply(p.head, p.picked, p.job->path(), p.job->pixels());
  }
}

// A failed pick only raises the alert, while a stored picture that fails falls back to the
// built-in one. That fallback leaves the stored path alone, so the next LoadPictures tries it
// again.
void BadgeScreen::apply(bool head, bool picked, const std::string& path, std::shared_ptr<Pixels> px) {
  auto s = sprite_of(path, std::move(px));
  if (picked) {
    if (!s) {
      log_line("Couldn't load texture from " + path);
      object().send_upwards("Alert", std::string("所选图片无法读取，请换一张图片"));
      return;
    }
    // kept only now that it loads: a refused pick leaves the stored picture as it was
    GameInfo& g = *gameInfo;
    // Only the path is stored, not the pixels, under the same keys that LoadPictures checks.
    g.SetStr(head ? g.headPath : g.codePath, path);
    if (head) {
      log_line("head is : " + path);
      show_head(s);
    } else {
      log_line("code is : " + path);
      show_code(s, true);
    }
    return;
  }
  if (head) {
    if (s) {
      log_line(s->name);
      show_head(s);
    } else {
      log_line("head picture does not load, built-in shown: " + path);
      show_head(sp_head);
    }
  } else {
    if (s) {
      log_line("code is : " + path + "-" + s->name);
      show_code(s, true);
    } else {
      log_line("code picture does not load, built-in shown: " + path);
      show_code(sp_code, false);
    }
  }
}

void BadgeScreen::show_head(const std::shared_ptr<Sprite>& s) {
  for (Image* img : img_head)
    if (img) img->set_sprite(s);
}

// The label is only ever switched off here: false leaves it as it stands and does not bring it
// back.
void BadgeScreen::show_code(const std::shared_ptr<Sprite>& s, bool hide_label) {
  for (Image* img : img_code) {
    if (!img) continue;
    img->set_sprite(s);
    if (hide_label)
      if (Text* label = img->object().get_in_children<Text>(true)) label->set_enabled(false);
  }
}

void BadgeScreen::LoadPictures() {
  GameInfo& g = *gameInfo;
  // each picture on its own: a head photo that fails leaves the code picture to load
  const std::string head = g.GetStr(g.headPath);
  log_line(head);
  // The presence of the key decides, not its text: a stored empty path still goes to request and
  // ends at the built-in picture only if it fails to decode.
  if (g.store().has(g.headPath)) {
    request(head, true, false, kPictureMax);
  } else {
    log_line("head is null");
    show_head(sp_head);
  }

  const std::string code = g.GetStr(g.codePath);
  log_line(code);
  if (g.store().has(g.codePath)) {
    request(code, false, false, kPictureMax);
  } else {
    log_line("code is null");
    show_code(sp_code, false);
  }
}

void BadgeScreen::PickPicture(int maxSize) {
  GalleryPicker* picker = scene().services().gallery;
  if (!picker) {
    log_line("work: no gallery picker");
    object().send_upwards("Alert", std::string("相册不可用"));
    return;
  }
  // Zero or less means the screen's own limit: -1 gives 1024, 512 stays 512, and 4000 is cut to
  // 1024.
  const int limit = maxSize > 0 ? std::min(maxSize, kPictureMax) : kPictureMax;
  picker->pick([this, limit](std::optional<std::string> path) {
    log_line("chose Image path: " + path.value_or(""));
    // No path or an empty one ends the pick quietly: no alert, and the shown and stored pictures
    // stay.
    if (!path || path->empty()) return;
    request(*path, picking_head, true, limit);
  });
}

}  // namespace qz
