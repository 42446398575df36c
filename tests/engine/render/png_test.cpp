/*
 * Draws short command lists to PNG files with render_to_png, loads them back with stb_image and
 * compares single pixels with the expected colours. Draw lists use a 1920×1080 canvas with y going
 * up from the bottom left, while image rows go down from the top, so canvas height y is looked for
 * near row 1080 - y at full size. Smaller targets scale the canvas, and the expected positions
 * scale with it.
 */
#include <gtest/gtest.h>
#include <stb_image.h>

#include <memory>
#include <string>

#include "engine/render/draw_list.hpp"
#include "engine/render/hud.hpp"
#include "engine/render/sdl/sdl_backend.hpp"

namespace qz {
namespace {

struct Image {
  int w = 0, h = 0;
  std::unique_ptr<unsigned char, void (*)(void*)> px{nullptr, stbi_image_free};
  // Four bytes per pixel, rows from the top, with no range check: in a 480-wide image (10, 260)
  // starts at byte (260 * 480 + 10) * 4 = 499240.
  const unsigned char* at(int x, int y) const { return px.get() + (size_t(y) * size_t(w) + size_t(x)) * 4; }
};

Image shoot(const DrawList& dl, int w, int h, const std::string& name) {
  std::string path = ::testing::TempDir() + "/" + name;
  EXPECT_TRUE(render_to_png(dl, w, h, path));
  Image img;
  int n = 0;
  // The last argument asks for four channels whatever the file holds, which at() relies on; n only
  // receives the file's own channel count.
  img.px.reset(stbi_load(path.c_str(), &img.w, &img.h, &n, 4));
  EXPECT_NE(img.px, nullptr);
  return img;
}

// Allows 3 steps per colour channel for rounding in blending and scaling; alpha is not compared.
void expect_pixel(const Image& img, int x, int y, int r, int g, int b, const char* what) {
  const unsigned char* p = img.at(x, y);
  EXPECT_NEAR(p[0], r, 3) << what;
  EXPECT_NEAR(p[1], g, 3) << what;
  EXPECT_NEAR(p[2], b, 3) << what;
}

TEST(RenderPng, RedQuadLandsBottomLeft) {
  DrawList dl;
  dl.rect(Rect{0, 0, 960, 540}, 0xFF0000FFu);  // bottom-left quarter of the canvas
  // A quarter of the canvas size each way, so the quad covers x 0 to 240 and rows 135 to 270; the
  // probe at (230, 140) sits just inside its top right corner.
  Image img = shoot(dl, 480, 270, "red.png");
  ASSERT_EQ(img.w, 480);
  ASSERT_EQ(img.h, 270);
  expect_pixel(img, 10, 260, 255, 0, 0, "inside, bottom-left");
  expect_pixel(img, 230, 140, 255, 0, 0, "inside, near the corner");
  expect_pixel(img, 250, 260, 0, 0, 0, "right of it");
  expect_pixel(img, 10, 120, 0, 0, 0, "above it");
}

TEST(RenderPng, LetterboxBarsAreBlack) {
  DrawList dl;
  dl.rect(Rect{0, 0, 1920, 1080}, 0x0000FFFFu);
  Image img = shoot(dl, 400, 400, "letterbox.png");  // canvas 400×225 centred
  expect_pixel(img, 200, 200, 0, 0, 255, "canvas");
  expect_pixel(img, 200, 20, 0, 0, 0, "top bar");
  expect_pixel(img, 200, 380, 0, 0, 0, "bottom bar");
}

TEST(RenderPng, ClipAndBlending) {
  DrawList dl;
  dl.push_clip(Rect{0, 0, 960, 1080});
  dl.rect(Rect{0, 0, 1920, 1080}, 0x00FF00FFu);
  dl.pop_clip();
  dl.rect(Rect{0, 0, 1920, 540}, 0xFFFFFF80u);  // half-transparent white over the bottom
  // One tenth scale: the clip ends at x 96 and the white strip starts at row 54, so the four
  // probes take one pixel from each combination.
  Image img = shoot(dl, 192, 108, "clip.png");
  expect_pixel(img, 40, 20, 0, 255, 0, "clipped green");
  expect_pixel(img, 150, 20, 0, 0, 0, "outside the clip");
  // Alpha 0x80 is 128/255, so white adds 128 to black; over green the green channel stays at 255.
  expect_pixel(img, 150, 90, 128, 128, 128, "white at half alpha over black");
  expect_pixel(img, 40, 90, 128, 255, 128, "white at half alpha over green");
}

TEST(RenderPng, TextIsDrawnInItsColour) {
  GlyphAtlas atlas(*default_font());
  DrawList dl(&atlas);
  TextLayoutResult r = layout_text(*default_font(), "<color=#00FF00>穹</color>", 400, 0, 0, false,
                                   HAlign::Left, VAlign::Top, 0xFFFFFFFFu);
  dl.text(r, box_to_canvas(100, 1000), 1.0f);  // em box about x 100..500, top at y 1000 (80 px down)
  Image img = shoot(dl, 1920, 1080, "text.png");
  int green = 0, elsewhere = 0;
  // Every second pixel both ways samples a quarter of the image, so 2000 green hits stand for
  // about 8000 pixels.
  for (int y = 0; y < 1080; y += 2) {
    for (int x = 0; x < 1920; x += 2) {
      const unsigned char* p = img.at(x, y);
      bool lit = p[0] + p[1] + p[2] > 60;
      bool in_box = x >= 100 && x < 500 && y >= 80 && y < 80 + int(default_font()->line_height(400));
      if (lit && in_box) {
        ++green;
        EXPECT_LT(p[0], 20);
        EXPECT_LT(p[2], 20);
      }
      if (lit && !in_box) ++elsewhere;
    }
  }
  EXPECT_GT(green, 2000);  // strokes of a 400 px ideograph
  EXPECT_EQ(elsewhere, 0);
}

TEST(RenderPng, HudPiecesRender) {
  DrawList dl;
  hud_panel(dl, Rect{100, 100, 600, 400}, kHudCyan, 1.0f);
  hud_gauge_segments(dl, Rect{800, 100, 500, 40}, 0.5f, 10, 0xFFFFFFFFu, 0x202020FFu);
  hud_ring(dl, Vec2{1500, 700}, 200, 20, 0, 90, 0xFF0000FFu);
  Image img = shoot(dl, 1920, 1080, "hud.png");
  expect_pixel(img, 101, 1080 - 101, 0x35, 0xE0, 0xFF, "corner bracket");
  // Ten segments over 500 units are 50 apart and half are lit: x 820 falls in the first, x 1270 in
  // the tenth.
  expect_pixel(img, 820, 1080 - 120, 255, 255, 255, "first gauge segment lit");
  expect_pixel(img, 1270, 1080 - 120, 0x20, 0x20, 0x20, "last gauge segment off");
  // 45 degrees at radius 200 is about 141 along both axes from (1500, 700), which gives (1641,
  // 841); the opposite point is (1359, 559).
  expect_pixel(img, 1641, 1080 - 841, 255, 0, 0, "ring at 45 degrees");
  expect_pixel(img, 1359, 1080 - 559, 0, 0, 0, "ring not drawn at 225 degrees");
}

TEST(RenderPng, BadRequestsFailCleanly) {
  DrawList dl;
  EXPECT_FALSE(render_to_png(dl, 0, 100, ::testing::TempDir() + "/zero.png"));
  EXPECT_FALSE(render_to_png(dl, 100, 100000, ::testing::TempDir() + "/huge.png"));
  EXPECT_FALSE(render_to_png(dl, 10, 10, "/nonexistent-dir/x.png"));
  EXPECT_FALSE(render_to_png(dl, 10, 10, ""));
}

}  // namespace
}  // namespace qz
