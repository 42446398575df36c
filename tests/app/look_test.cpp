// The router's own parts as a person sees them: drawn pixels, not golden images.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/shot.hpp"
#include "engine/frame/frame_builder.hpp"
#include "support/small_scene.hpp"

namespace fs = std::filesystem;
using namespace qz;

namespace {

// A shot at half size (960 × 540): one pixel is two canvas units.
struct Shot {
  int w = 0, h = 0;
  std::vector<unsigned char> px;
  static Shot of(Scene& scene) {
    fs::path p = fs::temp_directory_path() / ("qz_look_" + std::to_string(::getpid()) + ".png");
    EXPECT_TRUE(render_scene_to_png(scene, 960, 540, p.string()));
    Shot s;
    int n = 0;
    unsigned char* data = stbi_load(p.string().c_str(), &s.w, &s.h, &n, 4);
    EXPECT_NE(data, nullptr);
    if (data) s.px.assign(data, data + static_cast<size_t>(s.w) * s.h * 4);
    stbi_image_free(data);
    fs::remove(p);
    return s;
  }
  // Canvas units (origin bottom-left) to the pixel's luma.
  int luma(float cx, float cy) const {
    int x = static_cast<int>(cx / 2), y = h - 1 - static_cast<int>(cy / 2);
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    const unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * 4];
    return (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000;
  }
  // Bright pixels inside a canvas rect.
  int bright(float x0, float y0, float x1, float y1, int above = 170) const {
    int n = 0;
    for (float y = y0; y < y1; y += 2)
      for (float x = x0; x < x1; x += 2) n += luma(x, y) > above ? 1 : 0;
    return n;
  }
  // Pixels that differ from another shot inside a canvas rect.
  int differing(const Shot& o, float x0, float y0, float x1, float y1, int by = 12) const {
    int n = 0;
    for (float y = y0; y < y1; y += 2)
      for (float x = x0; x < x1; x += 2) n += std::abs(luma(x, y) - o.luma(x, y)) > by ? 1 : 0;
    return n;
  }
};

Vec2 lower_left(const Object& o) {
  Vec3 c[4];
  o.world_corners(c);
  return Vec2(std::min(c[0].x, c[2].x), std::min(c[0].y, c[2].y));
}
Vec2 upper_right(const Object& o) {
  Vec3 c[4];
  o.world_corners(c);
  return Vec2(std::max(c[0].x, c[2].x), std::max(c[0].y, c[2].y));
}

TEST(Look, TheStartScreenShowsTheLotteryAndTheMenuButton) {
  test::Terminal t;
  ASSERT_EQ(t.ui->currentUIid, 12);
  Shot start = Shot::of(*t.scene);
  Object& lottery = t.screen_at(12);
  Vec2 lo = lower_left(lottery), hi = upper_right(lottery);
  lottery.set_active(false);
  Shot bare = Shot::of(*t.scene);
  lottery.set_active(true);
  // the lottery screen fills much of the canvas
  EXPECT_GT(start.differing(bare, std::max(lo.x, 0.0f), std::max(lo.y, 0.0f), std::min(hi.x, 1920.0f),
                            std::min(hi.y, 1080.0f)),
            5000);
  // the open button sits at the stored x (0 by default) and is drawn there
  Object& btn = *t.ui->menu_button;
  Vec2 blo = lower_left(btn), bhi = upper_right(btn);
  EXPECT_LE(blo.x, 1.0f);
  btn.set_active(false);
  Shot no_btn = Shot::of(*t.scene);
  btn.set_active(true);
  EXPECT_GT(start.differing(no_btn, std::max(blo.x, 0.0f), blo.y, bhi.x, bhi.y), 30);
}

TEST(Look, TheAlertBannerTextIsDrawnAndGoneAfterItsFade) {
  test::Terminal t, quiet;  // the same terminal without the alert, for reference
  Object& text = t.ui->text_alert->object();
  Vec2 lo = lower_left(text), hi = upper_right(text);
  t.ui->Alert("系统自检完成，所有模块运行正常");
  t.run(1.2);
  quiet.run(1.2);
  EXPECT_GT(Shot::of(*t.scene).bright(lo.x, lo.y, hi.x, hi.y),
            Shot::of(*quiet.scene).bright(lo.x, lo.y, hi.x, hi.y) + 40);
  t.run(3.0);  // 2 s after the alert it fades for 0.5 s
  quiet.run(3.0);
  EXPECT_EQ(Shot::of(*t.scene).bright(lo.x, lo.y, hi.x, hi.y),
            Shot::of(*quiet.scene).bright(lo.x, lo.y, hi.x, hi.y));
}

TEST(Look, TheOpenSideMenuLiesWhereTheStoredPositionPutsIt) {
  test::Terminal t([](MemoryStore& s) { s.set_float("sceebvalue", 800.0f); });
  Shot closed = Shot::of(*t.scene);
  t.ui->menu_button->get<Button>()->click();
  t.run(0.8);  // the slide takes 0.5 s; the about panel opens only at 2 s
  Shot open = Shot::of(*t.scene);
  EXPECT_NEAR(t.ui->side_menu->position().x, 800.0f, 0.01f);
  // the menu column changes what is drawn right of x 800, and nothing left of it
  EXPECT_GT(open.differing(closed, 800, 100, 1040, 1000), 2000);
  EXPECT_LT(open.differing(closed, 0, 100, 780, 1000), 200);
}

TEST(Look, TheNoticePanelAtScaleZeroDrawsNothing) {
  test::Terminal t;
  ASSERT_EQ(t.ui->alert->local_scale().x, 0.0f);
  DrawList with;
  build_draw_list(*t.scene, with);
  t.ui->alert->set_active(false);
  DrawList without;
  build_draw_list(*t.scene, without);
  EXPECT_EQ(with.vertices().size(), without.vertices().size());
  t.ui->alert->set_active(true);
  t.ui->alert->set_local_scale(Vec3(1));
  DrawList open;
  build_draw_list(*t.scene, open);
  EXPECT_GT(open.vertices().size(), with.vertices().size());
}

TEST(Look, TheAboutPanelOpensWithItsText) {
  test::Terminal t;
  Shot early = Shot::of(*t.scene);
  t.run(3.0);
  Shot opened = Shot::of(*t.scene);
  Vec2 lo = lower_left(*t.ui->gameInfoAboutUI), hi = upper_right(*t.ui->gameInfoAboutUI);
  EXPECT_GT(hi.x - lo.x, 200.0f);
  EXPECT_GT(opened.differing(early, lo.x, lo.y, hi.x, hi.y), 500);
}

TEST(Look, TheScreenBehindTheOpenAboutPanelDoesNotShowThroughIt) {
  test::Terminal t;
  t.run(6.0);  // opened at 2 s, its frame faded in by 5 s
  Object& about = *t.ui->gameInfoAboutUI;
  Vec2 lo = lower_left(about), hi = upper_right(about);
  Shot over = Shot::of(*t.scene);
  t.screen_at(12).set_active(false);
  Shot bare = Shot::of(*t.scene);
  // the lottery's texts lie behind the panel; inside its border nothing of them may show
  EXPECT_LT(over.differing(bare, lo.x + 8, lo.y + 8, hi.x - 8, hi.y - 8, 0), 20);
}

}  // namespace
