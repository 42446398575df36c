#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/in_app_picker.hpp"
#include "engine/platform/image.hpp"
#include "engine/ui/widgets.hpp"

namespace fs = std::filesystem;
using namespace qz;

namespace {

struct PickerFixture : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("qz_picker_" + std::to_string(::getpid()));
  Scene scene{Services{}};
  void SetUp() override {
    fs::create_directories(dir / "sub.png");  // a folder named like a picture is no picture
    Pixels px;
    px.w = px.h = 2;
    px.rgba.assign(16, 200);
    ASSERT_TRUE(write_png((dir / "b.png").string(), px));
    ASSERT_TRUE(write_png((dir / "a.JPG").string(), px));  // the name counts, not the bytes
    std::ofstream(dir / "notes.txt") << "no picture";
    scene.load();
  }
  void TearDown() override { fs::remove_all(dir); }
  Object* overlay() { return scene.canvas().find("picker"); }
};

TEST_F(PickerFixture, ListsOnlyPicturesSortedByName) {
  auto files = InAppPicker::list_pictures(dir.string());
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(fs::path(files[0]).filename(), "a.JPG");
  EXPECT_EQ(fs::path(files[1]).filename(), "b.png");
  EXPECT_TRUE(InAppPicker::list_pictures((dir / "missing").string()).empty());
}

TEST_F(PickerFixture, ChoosingAFileAnswersItsFullPathAndRemovesTheOverlay) {
  InAppPicker picker([this] { return &scene; }, dir.string());
  std::optional<std::optional<std::string>> got;
  picker.pick([&](std::optional<std::string> p) { got = p; });
  ASSERT_NE(overlay(), nullptr);
  EXPECT_TRUE(picker.pending());
  Object* second = overlay()->find("frame/file1");
  ASSERT_NE(second, nullptr);
  second->get<Button>()->click();
  picker.poll();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, (dir / "b.png").string());
  EXPECT_FALSE(picker.pending());
  scene.step(1 / 60.f);
  EXPECT_EQ(overlay(), nullptr);
}

TEST_F(PickerFixture, CancelAnswersNothingAndASecondPickWhileOpenIsRefused) {
  InAppPicker picker([this] { return &scene; }, dir.string());
  std::optional<std::optional<std::string>> first, second;
  picker.pick([&](std::optional<std::string> p) { first = p; });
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
  ASSERT_NE(overlay()->find("frame/empty"), nullptr);
  overlay()->find("frame/cancel")->get<Button>()->click();
  picker.poll();
  EXPECT_TRUE(answered);
}

}  // namespace
