/*
 * Checks that the badge screen fills its texts from the stored profile and shows a head photo and
 * a code picture chosen by path. The fixture opens the badge on a store prepared beforehand, and
 * its helpers click a change button, answer the picker and run a frame. Most checks then compare
 * the picture names on screen with the paths in the store. Calling start() on the same rig builds
 * the badge again over the same store, which is how the tests imitate a restart. The last test
 * puts a picture decoder behind the screen and holds it to look at the frames before a decode
 * ends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/platform/image.hpp"
#include "profile/views.hpp"
#include "profile/badge_screen.hpp"
#include "shell/game_info.hpp"
#include "support/small_scene.hpp"

namespace qz {
namespace {

namespace fs = std::filesystem;
using test::SmallScene;

// Four bytes a pixel, row by row, so a 30 by 40 picture takes 4800 bytes. Red alternates in
// squares of 8 pixels: (8, 0) gives 1 % 2, so 255, while (8, 8) gives 2 % 2, so 0. Neither w nor h
// is checked here.
Pixels checker(int w, int h) {
  Pixels p;
  p.w = w;
  p.h = h;
  p.rgba.resize(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* px = &p.rgba[(static_cast<size_t>(y) * w + x) * 4];
      px[0] = static_cast<uint8_t>(((x / 8 + y / 8) % 2) * 255);
      px[1] = static_cast<uint8_t>(x * 255 / w);
      px[2] = 128;
      px[3] = 255;
    }
  return p;
}

// Picture files in a folder of their own: good PNG and JPEG, a cut-off JPEG, a folder, a wide one.
struct Pictures {
  fs::path dir;
  std::string png, jpg, truncated, folder, missing, wide;
  Pictures() {
    // The folder is named after the running test, so this can only be built inside a test body:
    // current_test_info() is null elsewhere. Two of these in one test would share the folder, and
    // the second would wipe the first.
    dir = fs::temp_directory_path() /
          ("qz-badge-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    png = (dir / "head.png").string();
    jpg = (dir / "code.jpg").string();
    truncated = (dir / "cut.jpg").string();
    folder = (dir / "folder.png").string();
    missing = (dir / "gone.png").string();
    wide = (dir / "wide.png").string();
    write_png(png, checker(30, 40));
    write_jpg(jpg, checker(64, 64));
    write_jpg(truncated, checker(64, 64));
    // Keeping the first third leaves a file that begins as a JPEG but ends before its picture data
    // does.
    fs::resize_file(truncated, fs::file_size(truncated) / 3);
    fs::create_directories(folder);
    write_png(wide, checker(3000, 200));
  }
  ~Pictures() { fs::remove_all(dir); }
};

struct BadgeRig : SmallScene {
  // A test that passes its own function replaces the default, so it has to call seed_first_run
  // itself if it wants the profile as well as its paths.
  explicit BadgeRig(std::function<void(MemoryStore&)> prepare = [](MemoryStore& s) { seed_first_run(s, true); })
      : SmallScene(build_badge, std::move(prepare)) {
    show();
    frames(1);
  }
  // Looked up on each call, because start() builds the screen again and a reference kept from
  // before would belong to the old one.
  BadgeScreen& ui() { return *screen->get<BadgeScreen>(); }
  std::vector<std::string> heads() {
    std::vector<std::string> out;
    for (Image* i : ui().img_head) out.push_back(i->picture_name());
    return out;
  }
  std::string code() { return ui().img_code.at(0)->picture_name(); }
  bool code_label() { return ui().img_code.at(0)->object().get_in_children<Text>(true)->enabled(); }
  // The click has to come first, as it opens the request that answer() settles; nullopt stands for
  // a cancelled pick. The second of the two head buttons is used, and both head images are
  // expected to follow.
  void pick_head(std::optional<std::string> path) {
    ui().btn_change_head.at(1)->click();
    picker.answer(std::move(path));
    frames(1);
  }
  void pick_code(std::optional<std::string> path) {
    ui().btn_change_code.at(0)->click();
    picker.answer(std::move(path));
    frames(1);
  }
};

TEST(ProfileBadge, TextsComeFromTheProfile) {
  BadgeRig r;
  r.run(1.1);
  BadgeScreen& w = r.ui();
  ASSERT_EQ(w.text_name.size(), 2u);
  ASSERT_EQ(w.text_userID.size(), 2u);
  for (Text* t : w.text_name) EXPECT_EQ(t->text, "程远舟");
  for (Text* t : w.text_userID) EXPECT_EQ(t->text, "CN-171-11-0952-6402031234");
  EXPECT_EQ(w.text_badge_block->text,
            "编  组:CN0952-01\n登 记:C-D1曦光空间站航天员\n信息码: CN - 0010 / C04 "
            "D1ID:CN-171-11-0952-6402031234");
  EXPECT_EQ(w.text_government_post->text, "外交官");
  EXPECT_EQ(w.text_navigator_post->text, "架构师");
  EXPECT_EQ(w.text_division->text, "脑机外接");
  EXPECT_EQ(w.text_division_post->text, "主管");
  EXPECT_EQ(w.text_department->text, "技术部");
  EXPECT_TRUE(r.machine.location_started());
  // a later showing types the changed profile in again
  r.hide();
  r.store.set_str("USERNAME", "周  岩");
  r.store.set_str("DFPOS", "副主管");
  r.show();
  // The name is typed in over time and starts out empty, whereas the post is there in full at
  // once. That is why the name is checked again after 1.1 seconds.
  EXPECT_EQ(w.text_name[0]->text, "");
  EXPECT_EQ(w.text_division_post->text, "副主管");
  r.run(1.1);
  EXPECT_EQ(w.text_name[1]->text, "周  岩");
}

TEST(ProfileBadge, NoStoredPathsShowTheBuiltInPictures) {
  BadgeRig r;
  EXPECT_EQ(r.ui().btn_change_head.size(), 2u);
  EXPECT_EQ(r.ui().btn_change_code.size(), 1u);
  EXPECT_EQ(r.heads(), (std::vector<std::string>{"head_default", "head_default"}));
  EXPECT_EQ(r.code(), "code_default");
  EXPECT_TRUE(r.code_label());
}

TEST(ProfileBadge, APickedPictureShowsEverywhereAndComesBackAfterARestart) {
  Pictures pics;
  BadgeRig r;
  r.pick_head(pics.png);
  EXPECT_EQ(r.heads(), (std::vector<std::string>{pics.png, pics.png}));
  EXPECT_EQ(r.store.get_str("HEADPATH"), pics.png);
  EXPECT_TRUE(r.ui().picking_head);
  EXPECT_EQ(r.code(), "code_default");
  r.pick_code(pics.jpg);
  EXPECT_EQ(r.code(), pics.jpg);
  EXPECT_FALSE(r.code_label());
  EXPECT_EQ(r.store.get_str("CODEPATH"), pics.jpg);
  EXPECT_EQ(r.heads()[0], pics.png);
  // The 30 by 40 picture keeps its own width, since it is within the size limit.
  EXPECT_EQ(r.ui().img_head[0]->sprite->w, 30);

  r.start(build_badge);
  r.show();
  r.frames(1);
  EXPECT_EQ(r.heads(), (std::vector<std::string>{pics.png, pics.png}));
  EXPECT_EQ(r.code(), pics.jpg);
  EXPECT_FALSE(r.code_label());
  ASSERT_TRUE(r.ui().img_code[0]->sprite->pixels);
  EXPECT_EQ(r.ui().img_code[0]->sprite->w, 64);
}

TEST(ProfileBadge, ACancelledPickChangesNothing) {
  Pictures pics;
  BadgeRig r;
  r.pick_head(pics.png);
  // Counted after the good pick, so a cancelled one that adds any key shows up as a difference.
  auto before = r.store.all().size();
  r.pick_head(std::nullopt);
  r.pick_code(std::nullopt);
  EXPECT_EQ(r.store.all().size(), before);
  EXPECT_EQ(r.store.get_str("HEADPATH"), pics.png);
  EXPECT_FALSE(r.store.has("CODEPATH"));
  EXPECT_EQ(r.heads()[1], pics.png);
  EXPECT_EQ(r.code(), "code_default");
}

TEST(ProfileBadge, AStoredPictureThatDoesNotLoadShowsTheBuiltInOneAndCreatesNoFile) {
  Pictures pics;
  for (const std::string* bad : {&pics.truncated, &pics.folder, &pics.missing}) {
    SCOPED_TRACE(*bad);
    // a bad head photo must not keep the code picture from loading, and the other way round
    BadgeRig head_bad([&](MemoryStore& s) {
      seed_first_run(s, true);
      s.set_str("HEADPATH", *bad);
      s.set_str("CODEPATH", pics.jpg);
    });
    EXPECT_EQ(head_bad.heads(), (std::vector<std::string>{"head_default", "head_default"}));
    EXPECT_EQ(head_bad.code(), pics.jpg);
    EXPECT_FALSE(head_bad.code_label());

    BadgeRig code_bad([&](MemoryStore& s) {
      seed_first_run(s, true);
      s.set_str("HEADPATH", pics.png);
      s.set_str("CODEPATH", *bad);
    });
    EXPECT_EQ(code_bad.heads()[0], pics.png);
    EXPECT_EQ(code_bad.code(), "code_default");
    EXPECT_TRUE(code_bad.code_label());
  }
  EXPECT_FALSE(fs::exists(pics.missing)) << "a missing file is not created";
}

// A refused pick (a cut-off file, a folder) changes nothing stored: after a restart the good
// picture is still there.
TEST(ProfileBadge, ARefusedPickKeepsTheStoredPicture) {
  Pictures pics;
  BadgeRig r;
  r.pick_head(pics.png);
  r.pick_head(pics.truncated);
  EXPECT_EQ(r.store.get_str("HEADPATH"), pics.png);
  EXPECT_EQ(r.heads()[0], pics.png);
  // One alert in all: the good pick raised none and the cut-off file raised this one.
  ASSERT_EQ(r.inbox->alerts.size(), 1u);
  r.pick_code(pics.folder);
  EXPECT_FALSE(r.store.has("CODEPATH"));
  EXPECT_EQ(r.code(), "code_default");
  EXPECT_TRUE(r.code_label());
  r.start(build_badge);
  r.show();
  r.frames(1);
  EXPECT_EQ(r.heads()[0], pics.png);
  EXPECT_EQ(r.code(), "code_default");
}

TEST(ProfileBadge, ALargePictureIsScaledDownWhenDecoded) {
  Pictures pics;
  BadgeRig r;
  r.pick_code(pics.wide);
  const Sprite& s = *r.ui().img_code[0]->sprite;
  EXPECT_LE(s.w, BadgeScreen::kPictureMax);
  EXPECT_LE(s.h, BadgeScreen::kPictureMax);
  // 3000 by 200 is far wider than high, and the scaled picture has to stay so.
  EXPECT_GT(s.w, s.h);
  // The store holds a path, not the scaled pixels, so the limit must apply again when the picture
  // is loaded at the start.
  r.start(build_badge);
  r.show();
  r.frames(1);
  EXPECT_LE(r.ui().img_code[0]->sprite->w, BadgeScreen::kPictureMax);
}

// In the window nothing waits for a picture: the frame goes on, and the picture (or the alert)
// comes in the first frame after it has been decoded; a stored one likewise at the next start.
TEST(ProfileBadge, PicturesDecodeAwayFromTheFrame) {
  Pictures pics;
  // Declared before the rig, so it is destroyed after it and the pointer in services stays valid
  // for the rig's whole life.
  PictureDecoder decoder;
  BadgeRig r;
  r.services.pictures = &decoder;
  r.services.headless = false;
  // The rig's constructor has already opened a badge without the decoder; this builds another that
  // uses it.
  r.start(build_badge);
  r.show();
  r.frames(1);
  const auto before = r.heads();
  // Must come before the pick, because pick_head runs a frame itself and the decode could
  // otherwise be done by then.
  decoder.hold(true);  // the decode has not finished yet
  r.pick_head(pics.png);
  EXPECT_FALSE(r.store.has("HEADPATH")) << "the path is kept only once the picture loads";
  r.frames(2);
  EXPECT_EQ(r.heads(), before);
  decoder.hold(false);
  // Waiting finishes the decode but changes nothing on screen; the frame after it delivers the
  // result.
  decoder.wait_idle();
  r.frames(1);
  EXPECT_EQ(r.heads(), std::vector<std::string>(r.heads().size(), pics.png));
  EXPECT_EQ(r.store.get_str("HEADPATH"), pics.png);

  decoder.hold(true);
  r.pick_code(pics.truncated);
  EXPECT_TRUE(r.inbox->alerts.empty());
  decoder.hold(false);
  decoder.wait_idle();
  r.frames(1);
  EXPECT_EQ(r.inbox->alerts, std::vector<std::string>{"所选图片无法读取，请换一张图片"});

  r.start(build_badge);
  r.show();
  r.frames(1);
  // The frame before has asked for the stored picture, so there is work to wait for, and one more
  // frame shows it.
  decoder.wait_idle();
  r.frames(1);
  EXPECT_EQ(r.heads(), std::vector<std::string>(r.heads().size(), pics.png));
}

}  // namespace
}  // namespace qz
