/*
 * Checks that a texture cache makes one texture per shared picture, keeps its pixels right and
 * lets go of pictures that nobody else holds. The pictures are filled with one byte value so that
 * a mix-up shows in the pixels. The last test builds a whole frame and reads its commands to see
 * that a mesh and a UI image use the same texture.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/scene.hpp"
#include "engine/frame/frame_builder.hpp"
#include "engine/platform/image.hpp"
#include "engine/render/draw_list.hpp"
#include "engine/render/texture.hpp"
#include "engine/space/camera.hpp"
#include "engine/space/mesh.hpp"
#include "engine/ui/assets.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {
namespace {

std::shared_ptr<Pixels> picture(int w, int h, uint8_t fill) {
  auto p = std::make_shared<Pixels>();
  p->w = w;
  p->h = h;
  // A zero side leaves rgba empty, which is how the empty picture case is made.
  p->rgba.assign(size_t(w) * size_t(h) * 4, fill);
  return p;
}

TEST(TextureCache, OneTexturePerPictureWithItsPixels) {
  TextureCache cache;
  auto a = picture(2, 3, 7);
  const Texture* t = cache.get(a);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->w, 2);
  EXPECT_EQ(t->h, 3);
  EXPECT_EQ(t->rgba, a->rgba);
  EXPECT_EQ(cache.get(a), t) << "the same picture is not copied again";
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.get(nullptr), nullptr);
  EXPECT_EQ(cache.get(picture(0, 4, 1)), nullptr) << "an empty picture makes no texture";
}

TEST(TextureCache, PicturesNobodyHoldsAreDroppedWhenTheNextIsMade) {
  TextureCache cache;
  auto kept = picture(1, 1, 1);
  cache.get(kept);
  // The temporary pointer dies at the end of the statement, so the next get() can find its picture
  // released; at most the kept one and the latest remain.
  for (int i = 0; i < 50; ++i) cache.get(picture(4, 4, uint8_t(i)));  // each let go at once
  EXPECT_LE(cache.size(), 2u) << "released pictures keep no texture";
  EXPECT_NE(cache.get(kept), nullptr);
}

TEST(TextureCache, APictureMadeWhereAFreedOneWasGetsItsOwnPixels) {
  TextureCache cache;
  const Pixels* where = nullptr;
  {
    // The block ends before the next picture is made, so the old memory is free for reuse. The
    // saved address is only compared afterwards, not read through.
    auto old = picture(2, 2, 10);
    where = old.get();
    cache.get(old);
  }
  // the allocator often hands the same block back; whether or not it does, the pixels are new
  auto fresh = picture(2, 2, 200);
  const Texture* t = cache.get(fresh);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->rgba, fresh->rgba) << (fresh.get() == where ? "same address" : "other address");
}

// An image and a mesh showing the same picture draw it through one texture.
TEST(TextureCache, TheUiAndTheWorldShareThePictureTextures) {
  Assets assets{Assets::default_dir()};
  Services services;
  services.assets = &assets;
  Scene scene{services};
  Camera& cam = ensure_main_camera(scene);
  cam.object().set_local_position(Vec3(0, 0, -10));
  Object& quad = scene.root().add_child_3d("quad");
  auto& r = quad.add<MeshRenderer>();
  r.mesh = make_plane(Vec2(2, 2));
  r.texture = "boot_icon";
  r.lit = false;
  Object& ui = scene.canvas().add_child("icon");
  ui.set_size(Vec2(100, 100));
  ui.add<Image>().sprite = assets.sprite("boot_icon");
  scene.load();
  DrawList dl;
  build_draw_list(scene, dl);
  const Texture* world = nullptr;
  const Texture* image = nullptr;
  for (const DrawCmd& c : dl.commands()) {
    if (!c.texture) continue;
    // one command may hold both: the list joins draws of one texture
    if (c.first_index < dl.world_end()) world = c.texture;
    // world_end() splits the indices into world first, UI after. With world_end 6, a joined
    // command of indices 0 to 12 starts before the split and ends past it, so it counts for both.
    if (c.first_index + c.index_count > dl.world_end() && c.texture->format == PixelFormat::RGBA8)
      image = c.texture;
  }
  ASSERT_NE(world, nullptr) << "the mesh is drawn with its picture";
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(world, image);
}

}  // namespace
}  // namespace qz
