// The window decodes the pictures of screens not shown yet, and rasterises their glyphs, in
// frames with time to spare: a screen opened later finds them ready.
#include "app/decode_ahead.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/render/texture.hpp"
#include "engine/space/mesh.hpp"
#include "engine/ui/assets.hpp"
#include "engine/ui/widgets.hpp"
#include "support/small_scene.hpp"

using namespace qz;

namespace {

// A hidden screen with two pictures from the assets (one a 3D mesh's) and a text.
struct HiddenScreen : test::SmallScene {
  Assets assets{std::string(QZ_SOURCE_DIR) + "/assets"};
  std::shared_ptr<Sprite> photo, plate;
  HiddenScreen() {
    services.assets = &assets;
    restart();
    open("Later", [&](Object& screen) {
      screen.add_child("Photo").add<Image>().sprite = photo = assets.sprite("archive_0");
      auto& mesh = screen.add_child_3d("Plate").add<MeshRenderer>();
      mesh.texture = "map";
      plate = assets.sprite("map");
      screen.add_child("Caption").add<Text>().text = "档案 ARCHIVE";
    });
  }
};

TEST(DecodeAhead, PicturesAndGlyphsOfAHiddenScreenAreMadeInFramesWithRoom) {
  HiddenScreen h;
  ASSERT_FALSE(h.photo->path.empty());
  ASSERT_FALSE(h.plate->path.empty());
  ASSERT_EQ(h.photo->pixels, nullptr) << "decoded when first drawn, not before";
  ASSERT_EQ(h.plate->pixels, nullptr);
  const size_t glyphs = default_glyph_atlas().glyph_count();
  DecodeAhead ahead;
  // a frame that used its time: what waits is found, nothing is made
  ahead.after_frame(h.s(), DecodeAhead::kRoomMs + 1);
  EXPECT_GE(ahead.waiting(), 2u + 4u);
  EXPECT_EQ(h.photo->pixels, nullptr);
  EXPECT_EQ(h.plate->pixels, nullptr);
  // frames with room: one picture a frame, then the glyphs
  ahead.after_frame(h.s(), 0);
  EXPECT_EQ((h.photo->pixels != nullptr) + (h.plate->pixels != nullptr), 1) << "one picture a frame";
  for (int f = 0; f < 1000 && ahead.waiting() > 0; ++f) ahead.after_frame(h.s(), 0);
  EXPECT_EQ(ahead.waiting(), 0u);
  EXPECT_NE(h.photo->pixels, nullptr);
  EXPECT_NE(h.plate->pixels, nullptr);
  EXPECT_GT(default_glyph_atlas().glyph_count(), glyphs) << "the caption's glyphs";
  // nothing is made twice: a later frame finds nothing
  ahead.after_frame(h.s(), 0);
  EXPECT_EQ(ahead.waiting(), 0u);
}

}  // namespace
