/*
 * Checks the picture chooser that is drawn inside the scene: what it lists, how tiles, keys, wheel
 * and the cancel button drive it, and which places it offers. The tests work in a temporary folder
 * and a bare 1920 × 1080 scene. A test calls pick with a callback, acts on the overlay named
 * "picker", then calls poll to receive the answer. Key and wheel input needs a scene step to be
 * delivered, while buttons are clicked directly.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/in_app_picker.hpp"
#include "engine/platform/image.hpp"
#include "engine/frame/frame_builder.hpp"
#include "engine/ui/widgets.hpp"

namespace fs = std::filesystem;
using namespace qz;

namespace {

struct PickerFixture : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("qz_picker_" + std::to_string(::getpid()));
  Scene scene{Services{}};
  void SetUp() override {
    fs::create_directories(dir / "sub.png");  // a folder named like a picture is no picture
    ASSERT_TRUE(picture("b.png", 0));
    ASSERT_TRUE(picture("a.JPG", -3600));  // an hour older; the name counts, not the bytes
    std::ofstream(dir / "notes.txt") << "no picture";
    scene.set_screen_size(1920, 1080);
    scene.load();
  }
  void TearDown() override { fs::remove_all(dir); }
  // a small picture, `age` seconds from now
  bool picture(const std::string& name, int age, const fs::path& in = {}) {
    Pixels px;
    px.w = px.h = 2;
    px.rgba.assign(16, 200);
    fs::path p = (in.empty() ? dir : in) / name;
    if (!write_png(p.string(), px)) return false;
    // The file time is set outright, since files written moments apart could tie or come in either
    // order.
    fs::last_write_time(p, fs::file_time_type::clock::now() + std::chrono::seconds(age));
    return true;
  }
  // Looked up afresh on each call, so it gives null once the chooser has closed.
  Object* overlay() { return scene.canvas().find("picker"); }
  Object* tile(int i) { return overlay()->find("frame/files/Viewport/Content/file" + std::to_string(i)); }
  void key(Key k) {
    KeyEvent e;
    e.key = k;
    scene.push_key(e);
    scene.step(1 / 60.f);
  }
};

// By name a.JPG would come first; its time, an hour back, puts it second. The upper-case extension
// still counts as a picture, and a folder that does not exist gives an empty list, not an error.
TEST_F(PickerFixture, ListsOnlyPicturesNewestFirst) {
  auto files = InAppPicker::list_pictures(dir.string());
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(fs::path(files[0]).filename(), "b.png");
  EXPECT_EQ(fs::path(files[1]).filename(), "a.JPG");
  EXPECT_TRUE(InAppPicker::list_pictures((dir / "missing").string()).empty());
}

TEST_F(PickerFixture, ATileShowsItsThumbnailAndChoosingItAnswersItsFullPath) {
  InAppPicker picker([this] { return &scene; }, dir.string());
  // The outer optional tells whether the callback ran, the inner one whether it brought a path; a
  // cancel is a set outer with an empty inner.
  std::optional<std::optional<std::string>> got;
  picker.pick([&](std::optional<std::string> p) { got = p; });
  ASSERT_NE(overlay(), nullptr);
  EXPECT_TRUE(picker.pending());
  ASSERT_NE(tile(1), nullptr);
  Image* thumb = tile(1)->find("thumb")->get<Image>();
  ASSERT_NE(thumb->sprite, nullptr);
  EXPECT_EQ(thumb->sprite->path, (dir / "a.JPG").string());
  tile(1)->get<Button>()->click();
  picker.poll();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, (dir / "a.JPG").string());
  EXPECT_FALSE(picker.pending());
  scene.step(1 / 60.f);
  EXPECT_EQ(overlay(), nullptr);
}

TEST_F(PickerFixture, ArrowsMoveTheChoiceEnterTakesItEscCancels) {
  // Ten tiles result: b.png at 0, p0 to p7 at 1 to 8 by their growing age, a.JPG at 9.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(picture("p" + std::to_string(i) + ".png", -10 - i));
  InAppPicker picker([this] { return &scene; }, dir.string());
  std::optional<std::optional<std::string>> got;
  picker.pick([&](std::optional<std::string> p) { got = p; });
  auto chosen = [&] {
    for (int i = 0; i < 10; ++i)
      if (tile(i)->get<Button>()->selected) return i;
    return -1;
  };
  EXPECT_EQ(chosen(), 0);  // the newest, at once
  struct Step {
    Key key;
    int then;
  };
  // Four tiles make a row, so Down adds 4 and Up takes 4: from 1 to 5 to 9, where 13 would lie
  // past the end and the choice stays. Left at 0 and Right at 9 do not wrap. The last Up ends on
  // 5, which is p4.png.
  const Step steps[] = {{Key::Right, 1}, {Key::Down, 5}, {Key::Down, 9}, {Key::Down, 9},  // no row below
                        {Key::Left, 8},  {Key::Up, 4},   {Key::Home, 0}, {Key::Left, 0},
                        {Key::End, 9},   {Key::Right, 9}, {Key::Up, 5}};
  for (const Step& s : steps) {
    key(s.key);
    EXPECT_EQ(chosen(), s.then);
  }
  auto files = InAppPicker::list_pictures(dir.string());
  key(Key::Enter);
  picker.poll();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, files[5]);

  // Cleared so that the first answer cannot pass for the second; the same picker serves again once
  // it has answered.
  got.reset();
  picker.pick([&](std::optional<std::string> p) { got = p; });
  key(Key::Escape);
  picker.poll();
  ASSERT_TRUE(got.has_value());
  EXPECT_FALSE(got->has_value());
  EXPECT_EQ(overlay(), nullptr);
}

TEST_F(PickerFixture, TheWheelScrollsTheThumbnails) {
  for (int i = 0; i < 14; ++i) ASSERT_TRUE(picture("p" + std::to_string(i) + ".png", -10 - i));
  InAppPicker picker([this] { return &scene; }, dir.string());
  picker.pick([](std::optional<std::string>) {});
  scene.step(1 / 60.f);
  auto* view = overlay()->find("frame/files")->get<ScrollView>();
  ASSERT_NE(view, nullptr);
  EXPECT_FLOAT_EQ(view->vertical_normalized(), 1.0f);  // at the top
  Rect r = canvas_bounds(view->object());
  Vec2 at = scene.canvas_to_screen(Vec2(r.x + r.w / 2, r.y + r.h / 2));
  // The pointer is put over the middle of the list before the wheel turns. Its y counts from the
  // other edge than canvas_to_screen's, hence 1080 - at.y.
  scene.push_pointer({PointerEvent::Kind::Move, 0, at.x, 1080 - at.y});
  scene.push_wheel(-2);  // towards the user: down the list
  for (int i = 0; i < 30; ++i) scene.step(1 / 60.f);
  EXPECT_LT(view->vertical_normalized(), 0.99f);
}

TEST_F(PickerFixture, CancelAnswersNothingAndASecondPickWhileOpenIsRefused) {
  InAppPicker picker([this] { return &scene; }, dir.string());
  std::optional<std::optional<std::string>> first, second;
  picker.pick([&](std::optional<std::string> p) { first = p; });
  // Refused inside the call itself: the second callback has its empty answer before any poll, and
  // the first pick stays open for the cancel below.
  picker.pick([&](std::optional<std::string> p) { second = p; });
  ASSERT_TRUE(second.has_value());
  EXPECT_FALSE(second->has_value());
  overlay()->find("frame/cancel")->get<Button>()->click();
  picker.poll();
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(first->has_value());
}

TEST_F(PickerFixture, AnEmptyFolderSaysSoAndStillCancels) {
  fs::path empty = dir / "empty";
  fs::create_directories(empty);
  InAppPicker picker([this] { return &scene; }, empty.string());
  bool answered = false;
  picker.pick([&](std::optional<std::string> p) {
    answered = true;
    EXPECT_FALSE(p.has_value());
  });
  ASSERT_TRUE(overlay()->find("frame/empty")->active_self());
  key(Key::Enter);  // nothing to take: the chooser stays
  EXPECT_FALSE(answered);
  overlay()->find("frame/cancel")->get<Button>()->click();
  picker.poll();
  EXPECT_TRUE(answered);
}

TEST_F(PickerFixture, ThePlacesAreThePicturesFolderTheHomeFolderAndMountedMedia) {
  const char* old_home = std::getenv("HOME");
  // Copied at once, because setenv may invalidate the text getenv points to.
  std::string keep = old_home ? old_home : "";
  fs::path home = dir / "home";
  fs::create_directories(home / ".config");
  fs::create_directories(home / "相片");
  // $HOME stands in the file as plain text; the path expected below shows that places() puts the
  // folder in for it.
  std::ofstream(home / ".config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/相片\"\n";
  ASSERT_TRUE(picture("new.png", 0, home / "相片"));
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  auto places = InAppPicker::places();
  ::setenv("HOME", keep.c_str(), 1);
  ASSERT_GE(places.size(), 2u);
  EXPECT_EQ(places[0].label, "图片");
  EXPECT_EQ(places[0].path, (home / "相片").string());
  EXPECT_EQ(places[1].label, "主目录");
  EXPECT_EQ(places[1].path, home.string());
  for (size_t i = 2; i < places.size(); ++i)  // whatever this machine has mounted
    EXPECT_TRUE(places[i].path.rfind("/media/", 0) == 0 || places[i].path.rfind("/run/media/", 0) == 0 ||
                places[i].path.rfind("/mnt/", 0) == 0)
        << places[i].path;
}

}  // namespace
